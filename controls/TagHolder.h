#pragma once
// The Tag every published control carries: a number for the form's own use.
// A control inherits it and publishes it with its own
// Q_PROPERTY(int Tag READ Tag WRITE SetTag), which moc must see in the class.

class TagHolder {
public:
    int Tag() const { return tag_; }
    void SetTag(int Value) { tag_ = Value; }

private:
    int tag_ = 0;
};

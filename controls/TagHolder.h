#pragma once
// The Tag every published control carries: a number for the form's own use.
// A control inherits it and publishes it with its own
// Q_PROPERTY(int Tag READ Tag WRITE SetTag), which moc must see in the class.

class TagHolder {
public:
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

private:
    int FTag = 0;
};

#pragma once
// A fixed-width canvas for the text model's tests: every character is 10
// pixels wide (bold adds 2, so a restyle shows in the width) unless a test
// gives it its own width; every glyph is FakeCharAttrCanvas::height pixels
// high. Fills and text are recorded instead of painted.

#include "controls/CharAttrUnit.h"
#include "tests/support/QtSupport.h"

#include <map>
#include <vector>

class FakeCharAttrCanvas final : public CharAttrCanvas {
public:
    struct Op {
        bool fill; // a fillRect, else a textOut
        QRect rect;
        QString text;
        TColor color;
        Vcl::TFontStyles styles;
    };

    std::map<char16_t, int> widths;
    int height = 16;
    std::vector<Op> ops;

    QSize textExtent(const QString& text, Vcl::TFontStyles styles) const override {
        int width = 0;
        for (QChar c : text) {
            const auto own = widths.find(c.unicode());
            width += own != widths.end() ? own->second : 10;
            if (styles.testFlag(Vcl::fsBold))
                width += 2;
        }
        return {width, height};
    }
    void fillRect(const QRect& rect, TColor color) override {
        ops.push_back({true, rect, {}, color, {}});
    }
    void textOut(int x, int y, const QString& text, TColor color,
                 Vcl::TFontStyles styles) override {
        ops.push_back({false, QRect(x, y, 0, 0), text, color, styles});
    }
    std::vector<Op> texts() const {
        std::vector<Op> result;
        for (const Op& op : ops)
            if (!op.fill)
                result.push_back(op);
        return result;
    }
};

// Builds a line on the fake canvas.
inline std::unique_ptr<TCharAttrArray> MakeLine(CharAttrCanvas& canvas, const QString& text,
                                                bool lineBreak = false) {
    auto line = std::make_unique<TCharAttrArray>(canvas);
    line->SetStr(text);
    line->LineBreak = lineBreak;
    return line;
}

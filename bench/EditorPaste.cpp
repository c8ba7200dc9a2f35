// The send-window editor's paste benchmark: pastes texts of the given sizes
// into the editor model (on a real font canvas, word wrap on, a text area as
// wide as the send window's) and into the editor widget (offscreen, word wrap
// on, shown and painted), and reports for each paste the time it took and
// how much the heap grew per pasted character. It then times what the
// operator and the send thread do with such a text: typing one character at
// its end, and one fetch as the send thread makes it for every keyed
// character (the caret position, the text, the sent mark moved on by one
// character and that character recoloured); after these the heap's growth
// (the text kept for reads included) and the resident set's are taken again.
//
// Two shapes of text: "lines" (words, a line break every 60 or so
// characters, as a pasted document) and "paragraph" (the same words without
// a line break, one paragraph that word wrap cuts into rows).
//
// Usage: keymox_bench_editor_paste [--csv FILE] [SIZE...]
// Sizes are characters (default 10240 102400 1048576). The table goes to
// stdout, and to FILE as CSV.

#include "controls/EditMox.h"

#include <QApplication>
#include <QClipboard>
#include <QString>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The send window's text area, about as the main form shows it.
constexpr int TextWidth = 600;
constexpr int TextHeight = 160;
// Keystrokes and fetches timed after each paste; the table gives their median.
constexpr int Repeats = 21;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Bytes the program's heap holds (malloc'ed and mapped blocks in use).
double HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The resident set in bytes.
double ResidentBytes() {
    std::ifstream in("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    in >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Words of one to eight letters; with Lines, a line break after every 60 or
// so characters. The same text for the same size every time.
QString MakeText(qsizetype size, bool lines) {
    QString text;
    text.reserve(size);
    unsigned state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    qsizetype lineLength = 0;
    while (text.size() < size) {
        const unsigned letters = 1 + next() % 8;
        for (unsigned i = 0; i < letters && text.size() < size; ++i)
            text += QChar(u'a' + static_cast<char16_t>(next() % 26));
        lineLength += letters;
        if (text.size() >= size)
            break;
        if (lines && lineLength >= 60 && text.size() + 2 <= size) {
            text += QStringLiteral("\r\n");
            lineLength = 0;
        } else {
            text += QChar(u' ');
        }
    }
    return text;
}

// The editor model on a real font canvas with a text area of its own.
class ModelEditor final : public EditMoxModel {
public:
    ModelEditor() : EditMoxModel(std::make_unique<QtCharAttrCanvas>()) { SetFont(Font()); }
    QRect EditorTextRect() const override { return {0, 0, TextWidth, TextHeight}; }

protected:
    void AssignCanvasFont(const TFont& Value) override {
        static_cast<QtCharAttrCanvas&>(GetCanvas()).assignFont(Value);
    }
};

// The send window's font.
TFont WindowFont() {
    TFont font;
    font.setName(QStringLiteral("Tahoma"));
    font.Font.setPixelSize(12);
    font.Color = clWindowText;
    return font;
}

struct Row {
    std::string target;
    std::string shape;
    qsizetype chars = 0;
    int rows = 0;
    double pasteSeconds = 0;
    double pasteHeapPerChar = 0;
    double heldHeapPerChar = 0;
    double residentPerChar = 0;
    double typeMicros = 0;
    double fetchMicros = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One keystroke at the end of the text, as the widget or the model takes it.
void TypeAtEnd(EditMoxModel& editor, TEditMox* widget) {
    if (widget != nullptr) {
        QChar key(u'x');
        widget->KeyPress(key);
        QCoreApplication::processEvents();
        widget->repaint();
        return;
    }
    editor.InsertString(QStringLiteral("x"), editor.SelStartX(), editor.SelStartY(),
                        editor.SelEndX(), editor.SelEndY(), true);
}

// What the send thread does for one keyed character at text position Pos:
// it reads the caret position and the character, then moves the sent mark
// on by one and recolours the character it passed.
void FetchOne(EditMoxModel& editor, int Pos) {
    const int caret = editor.TextPosition();
    const QString text = editor.Text();
    volatile char16_t c = Pos < text.size() ? text.at(Pos).unicode() : u'\0';
    (void)c;
    (void)caret;
    const int length = static_cast<int>(editor.Text().size());
    const EditMoxModel::UpdateBracket bracket(editor);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    editor.StringListAttr().FromPosToPosXY(Pos, x1, y1);
    editor.StringListAttr().FromPosToPosXY(std::min(Pos, length - 1), x2, y2);
    editor.SetFontXY(x1, y1, x2, y2, clRed, editor.Color(), Vcl::TFontStyles(Vcl::fsUnderline));
    editor.SetReadOnlyPos(Pos + 1);
}

Row Measure(const std::string& target, bool lines, qsizetype size) {
    const QString text = MakeText(size, lines);
    std::unique_ptr<ModelEditor> model;
    std::unique_ptr<TEditMox> widget;
    EditMoxModel* editor = nullptr;
    if (target == "widget") {
        widget = std::make_unique<TEditMox>();
        widget->resize(TextWidth + 8, TextHeight + 8);
        widget->SetFont(WindowFont());
        widget->SetWordWrap(true);
        widget->show();
        QCoreApplication::processEvents();
        widget->setFocus();
        widget->repaint();
        QGuiApplication::clipboard()->setText(text);
        editor = widget.get();
    } else {
        model = std::make_unique<ModelEditor>();
        model->SetFont(WindowFont());
        model->SetWordWrap(true);
        model->CalcVisibleLineCount();
        editor = model.get();
    }

    malloc_trim(0);
    const double heapBefore = HeapBytes();
    const double residentBefore = ResidentBytes();
    const Clock::time_point start = Clock::now();
    if (widget) {
        widget->PasteFromClipboard();
        QCoreApplication::processEvents();
        widget->repaint();
    } else {
        editor->InsertString(text, 0, 0, 0, 0, true);
    }
    const Clock::time_point end = Clock::now();

    Row row;
    row.target = target;
    row.shape = lines ? "lines" : "paragraph";
    row.chars = size;
    row.rows = editor->StringListAttr().Count();
    row.pasteSeconds = Seconds(start, end);
    row.pasteHeapPerChar = (HeapBytes() - heapBefore) / static_cast<double>(size);

    std::vector<double> typing;
    for (int i = 0; i < Repeats; ++i) {
        editor->CaretToTextEnd();
        const Clock::time_point from = Clock::now();
        TypeAtEnd(*editor, widget.get());
        typing.push_back(Seconds(from, Clock::now()) * 1e6);
    }
    row.typeMicros = Median(typing);

    // The send thread works near the end of the text.
    std::vector<double> fetching;
    const int first = static_cast<int>(editor->Text().size()) - Repeats - 1;
    for (int i = 0; i < Repeats; ++i) {
        const Clock::time_point from = Clock::now();
        FetchOne(*editor, first + i);
        fetching.push_back(Seconds(from, Clock::now()) * 1e6);
    }
    row.fetchMicros = Median(fetching);
    row.heldHeapPerChar = (HeapBytes() - heapBefore) / static_cast<double>(size);
    row.residentPerChar = (ResidentBytes() - residentBefore) / static_cast<double>(size);
    return row;
}

const std::vector<std::string> Columns = {"target",
                                          "shape",
                                          "chars",
                                          "rows",
                                          "paste_s",
                                          "paste_heap_B_per_char",
                                          "held_heap_B_per_char",
                                          "resident_B_per_char",
                                          "type_at_end_us",
                                          "fetch_at_end_us"};

std::string Format(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::vector<std::string> Cells(const Row& row) {
    return {row.target,
            row.shape,
            std::to_string(row.chars),
            std::to_string(row.rows),
            Format("%.3f", row.pasteSeconds),
            Format("%.0f", row.pasteHeapPerChar),
            Format("%.0f", row.heldHeapPerChar),
            Format("%.0f", row.residentPerChar),
            Format("%.0f", row.typeMicros),
            Format("%.0f", row.fetchMicros)};
}

std::string Join(const std::vector<std::string>& cells, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i)
        text += (i > 0 ? separator : "") + cells[i];
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string csvPath;
    std::vector<qsizetype> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--csv" && i + 1 < argc) {
            csvPath = argv[++i];
        } else {
            const long long size = std::atoll(arg.c_str());
            if (size <= 0) {
                std::fprintf(stderr, "usage: keymox_bench_editor_paste [--csv FILE] [SIZE...]\n");
                return 2;
            }
            sizes.push_back(size);
        }
    }
    if (sizes.empty())
        sizes = {10240, 102400, 1048576};

    std::vector<std::vector<std::string>> table;
    std::printf("| %s |\n|", Join(Columns, " | ").c_str());
    for (std::size_t i = 0; i < Columns.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const char* target : {"model", "widget"}) {
        for (const bool lines : {true, false}) {
            for (const qsizetype size : sizes) {
                table.push_back(Cells(Measure(target, lines, size)));
                std::printf("| %s |\n", Join(table.back(), " | ").c_str());
                std::fflush(stdout);
            }
        }
    }
    if (!csvPath.empty()) {
        std::ofstream csv(csvPath);
        csv << Join(Columns, ",") << '\n';
        for (const auto& cells : table)
            csv << Join(cells, ",") << '\n';
        if (!csv) {
            std::fprintf(stderr, "keymox_bench_editor_paste: cannot write %s\n", csvPath.c_str());
            return 1;
        }
    }
    return 0;
}

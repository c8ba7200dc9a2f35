/*
 * A test double of EditMoxModel whose constructor wires the change, selection and line callbacks
 * to public counters; EditorTextRect and InvalidateEditor are overridden so a test can set the
 * text area and count redraw requests.
 */
#pragma once
// An editor model on the fixed-width fake canvas (10 pixels a character, 16
// high) that counts its events.

#include "controls/EditMoxModel.h"
#include "tests/controls/EditMoxLayout.h"
#include "tests/controls/FakeCharAttrCanvas.h"

#include <memory>
#include <vector>

class TestEditMox final : public EditMoxModel {
public:
    TestEditMox() : EditMoxModel(std::make_unique<FakeCharAttrCanvas>()) {
        SetOnChange([this](EditMoxModel*) {
            ++changes;
            // Keeps the line count as it stood when the latest change was reported.
            linesAtChange = StringListAttr().Count();
        });
        SetOnChangeSelect([this](EditMoxModel*) { ++selectChanges; });
        SetOnChangeLine([this](EditMoxModel*, int index) { changedLines.push_back(index); });
    }
    explicit TestEditMox(const QString& text) : TestEditMox() {
        SetText(text);
        // Zeroes the counters so the initial SetText is not counted.
        ResetCounts();
    }

    FakeCharAttrCanvas& canvas() { return static_cast<FakeCharAttrCanvas&>(GetCanvas()); }

    void ResetCounts() {
        changes = selectChanges = invalidations = 0;
        changedLines.clear();
    }

    // At 10 by 16 pixels a character, this is 100 columns by 10 lines.
    QRect textRect{0, 0, 1000, 160};
    QRect EditorTextRect() const override { return textRect; }

    int changes = 0;
    int selectChanges = 0;
    int invalidations = 0;
    int linesAtChange = -1;
    std::vector<int> changedLines;

protected:
    void InvalidateEditor() override { ++invalidations; }
};

#pragma once
// TsColorBox: a drop-down list of the standard colours, each shown with a
// swatch and its name. A colour that is not in the list is added at its end
// under its "$00BBGGRR" text when it is selected, so no colour is lost.

#include "Utils/Colors.h"

#include <QComboBox>

class TsColorBox : public QComboBox {
    Q_OBJECT

    Q_PROPERTY(TColor Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)

public:
    explicit TsColorBox(QWidget* AOwner = nullptr);

    // The colour of the selected entry; clBlack while none is selected.
    TColor Selected() const;
    void SetSelected(TColor Value);
};

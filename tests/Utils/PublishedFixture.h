/*
 * Declares test widgets whose Qt properties cover the value types a property reader or writer must
 * handle. TPublished exposes each plain field through a MEMBER property, so reading or writing the
 * property acts on that field directly. OnClick goes through a getter and setter, and Count is
 * read-only and returns 3. TPublishedComboBox maps a Text property onto the combo box's current
 * text.
 */
#pragma once
// A component with one published property of every kind, plus some that
// have no text form, and a combo box that publishes "Text".

#include "Utils/Colors.h"
#include "Utils/FontValue.h"

#include <QByteArray>
#include <QChar>
#include <QComboBox>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

using TNotifyEvent = std::function<void(QObject* Sender)>;

class TPublished : public QWidget {
    Q_OBJECT

    Q_PROPERTY(int Value MEMBER Value)
    Q_PROPERTY(uint Mask MEMBER Mask)
    Q_PROPERTY(short Small MEMBER Small)
    Q_PROPERTY(qlonglong Big MEMBER Big)
    Q_PROPERTY(qulonglong UBig MEMBER UBig)
    Q_PROPERTY(char Letter MEMBER Letter)
    Q_PROPERTY(QChar WideLetter MEMBER WideLetter)
    Q_PROPERTY(bool Checked MEMBER Checked)
    Q_PROPERTY(TAlignment Alignment MEMBER Alignment)
    Q_PROPERTY(Vcl::TFontStyles Style MEMBER Style)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(float Single MEMBER Single)
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(QByteArray AnsiCaption MEMBER AnsiCaption)
    Q_PROPERTY(QVariant Data MEMBER Data)
    Q_PROPERTY(TFont Font MEMBER Font)
    Q_PROPERTY(TColor Color MEMBER Color)
    Q_PROPERTY(QObject* PopupMenu MEMBER PopupMenu)
    Q_PROPERTY(QRect BoundsRect MEMBER BoundsRect)
    Q_PROPERTY(TNotifyEvent OnClick READ GetOnClick WRITE SetOnClick)
    Q_PROPERTY(int Count READ Count)

public:
    // Q_ENUM registers the enumerator names, so the Alignment property can be handled by name.
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TPublished(const QString& Name, QWidget* Owner = nullptr) : QWidget(Owner) {
        setObjectName(Name);
    }
    // It has no WRITE, so setting Count through the property system fails.
    int Count() const { return 3; }
    TNotifyEvent GetOnClick() const { return OnClick; }
    void SetOnClick(const TNotifyEvent& Value) { OnClick = Value; }

    int Value = 0;
    uint Mask = 0;
    short Small = 0;
    qlonglong Big = 0;
    qulonglong UBig = 0;
    char Letter = 'a';
    QChar WideLetter = u'a';
    bool Checked = false;
    TAlignment Alignment = taLeftJustify;
    Vcl::TFontStyles Style;
    double Ratio = 0;
    float Single = 0;
    QString Caption;
    QByteArray AnsiCaption;
    QVariant Data;
    TFont Font;
    // Starts at clWindow rather than a zero value.
    TColor Color = clWindow;
    QObject* PopupMenu = nullptr;
    QRect BoundsRect;
    // It has no text form and is reached only through GetOnClick and SetOnClick.
    TNotifyEvent OnClick;
};

class TPublishedComboBox : public QComboBox {
    Q_OBJECT

    Q_PROPERTY(QString Text READ currentText WRITE setCurrentText)

public:
    // Writing Text calls setCurrentText, which in a box that is not editable selects a matching
    // item if there is one.
    TPublishedComboBox(const QString& Name, QWidget* Owner) : QComboBox(Owner) {
        setObjectName(Name);
    }
};

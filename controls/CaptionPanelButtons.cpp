// The caption panel's button items and the colour buttons built from them.
#include "controls/CaptionPanelButtons.h"

#include "Utils/SaveRestoreFormUnit.h"
#include "controls/CaptionPanelMox.h"
#include "controls/ColorButtonMox.h"

#include <QPainter>
#include <QWindow>

#include <array>
#include <stdexcept>

namespace {

using Item = TColorButtonCollectionItem;

// Buttons are named with this prefix followed by the command's ordinal, which SysButtonClick reads
// back.
const QString kButtonName = QStringLiteral("CaptionPanelButton");

// The window-button glyphs, 5 × 5 pixels, dark on the light grey button face.
using GlyphRows = std::array<const char*, 5>;
constexpr GlyphRows kMinimizeGlyph = {".....", ".....", ".....", ".....", "#####"};
constexpr GlyphRows kMaximizeGlyph = {"#####", "#...#", "#...#", "#...#", "#####"};
constexpr GlyphRows kRestoreGlyph = {"..###", "..#.#", "#####", "#.#..", "###.."};
constexpr GlyphRows kCloseGlyph = {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"};

// Rows[Y][X] is column X of row Y. Each '#' becomes a black pixel, and every other character
// leaves the button-face colour.
QPixmap Glyph(const GlyphRows& Rows) {
    QImage Image(5, 5, QImage::Format_RGB32);
    Image.fill(toQColor(clBtnFace));
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 5; ++X)
            if (Rows[static_cast<std::size_t>(Y)][X] == '#')
                Image.setPixelColor(X, Y, toQColor(clBlack));
    return QPixmap::fromImage(Image);
}

// The hints of the items that a WinSizeButton write makes, by command.
const std::array<const char*, 7> kCommandHints = {
    "Minimize", "Maximize", "Maximize/Restore", "Close", "Restore", "Size", "Custom"};

} // namespace

// --- TColorButtonCollectionItem ---------------------------------------------

TColorButtonCollectionItem::TColorButtonCollectionItem(TColorButtonsCollection& Collection)
    : FCollection(Collection) {}

// Found by address. It is -1 for an item not in the collection, which InvalidateButton ignores.
int TColorButtonCollectionItem::Index() const {
    return FCollection.IndexOf(*this);
}

TCaptionPanelMox* TColorButtonCollectionItem::WndCaptionPanel() const {
    return FCollection.Owner();
}

// Rebinds hint, enabled, visible, caption and click through InvalidateButton. It moves no button,
// so setters that change places also call ArangeButtons.
void TColorButtonCollectionItem::Changed() {
    if (TCaptionPanelMox* Panel = WndCaptionPanel())
        Panel->InvalidateButton(Index());
}

void TColorButtonCollectionItem::SetAlignment(TWndBtnAlignment Value) {
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    Changed();
    if (TCaptionPanelMox* Panel = WndCaptionPanel()) {
        Panel->ArangeButtons();
        Panel->update();
    }
}

void TColorButtonCollectionItem::SetEnabled(bool Value) {
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    Changed();
}

void TColorButtonCollectionItem::SetVisible(bool Value) {
    if (Value == FVisible)
        return;
    FVisible = Value;
    Changed();
    // The caption and the other buttons take up the place or give it back.
    if (TCaptionPanelMox* Panel = WndCaptionPanel()) {
        Panel->ArangeButtons();
        Panel->update();
    }
}

void TColorButtonCollectionItem::SetCaption(const QString& Value) {
    if (Value == FCaption)
        return;
    FCaption = Value;
    Changed();
}

// The rebind replaces the handler the button captured before.
void TColorButtonCollectionItem::SetOnClick(TNotifyEvent Value) {
    FOnClick = std::move(Value);
    Changed();
}

void TColorButtonCollectionItem::Assign(const TColorButtonCollectionItem& Source) {
    FCommand = Source.FCommand;
    FEnabled = Source.FEnabled;
    FVisible = Source.FVisible;
    FAlignment = Source.FAlignment;
    Changed();
    // Visible or Alignment may have changed, so the buttons are placed again.
    if (TCaptionPanelMox* Panel = WndCaptionPanel())
        Panel->ArangeButtons();
}

void TColorButtonCollectionItem::Click() {
    if (FOnClick)
        FOnClick(this);
}

// --- TColorButtonsCollection ------------------------------------------------

TColorButtonsCollection::TColorButtonsCollection(TCaptionPanelMox* AOwner) : FOwner(AOwner) {}

TColorButtonsCollection::~TColorButtonsCollection() = default;

TColorButtonCollectionItem& TColorButtonsCollection::Items(int Index) const {
    // An index of -1 or Count throws, with the index in the message.
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return *FItems[static_cast<std::size_t>(Index)];
}

void TColorButtonsCollection::SetItems(int Index, const TColorButtonCollectionItem& Value) {
    Items(Index).Assign(Value);
}

int TColorButtonsCollection::IndexOf(const TColorButtonCollectionItem& Item) const {
    for (std::size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I].get() == &Item)
            return static_cast<int>(I);
    return -1;
}

TColorButtonCollectionItem& TColorButtonsCollection::Add() {
    FItems.push_back(std::make_unique<TColorButtonCollectionItem>(*this));
    // Items are held by unique_ptr, so the reference survives the vector growing. Update rebuilds
    // all buttons unless a bracket is open.
    TColorButtonCollectionItem& Result = *FItems.back();
    Update();
    return Result;
}

void TColorButtonsCollection::Delete(int Index) {
    // Called only for its range check, so a bad index throws before the erase. Erasing frees the
    // item.
    Items(Index);
    FItems.erase(FItems.begin() + Index);
    Update();
}

void TColorButtonsCollection::Clear() {
    // The whole clear costs one rebuild, or none inside an outer bracket.
    BeginUpdate();
    while (!FItems.empty())
        FItems.pop_back();
    EndUpdate();
}

void TColorButtonsCollection::EndUpdate() {
    // An unmatched EndUpdate leaves the count at 0 and rebuilds nothing. In SetWinSizeButton,
    // Clear's pair takes the count from 2 back to 1 and Add's Update sees 1 and skips. Only the
    // final EndUpdate reaches 0 and calls CreateButtons once.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Update();
}

void TColorButtonsCollection::Update() {
    if (FUpdateCount == 0 && FOwner != nullptr)
        FOwner->CreateButtons();
}

// --- The panel's buttons ----------------------------------------------------

void TCaptionPanelMox::SetWinSizeButton(TSetOfWndSysCommand Value) {
    if (FActive)
        throw std::logic_error("Change WinSizeButton only when Active = False!");
    if (Value == FWinSizeButton)
        return;
    FWinSizeButton = Value;
    // One build of the buttons when all items stand.
    FButtons->BeginUpdate();
    FButtons->Clear();
    // Items are added from wscCustom (6) down to wscMinimized (0), all right-aligned by default.
    // ArangeButtons puts the first on the far right, so Minimize, MaximizeRestore and Close read
    // Minimize, MaximizeRestore, Close from left to right.
    for (int Command = Item::wscCustom; Command >= Item::wscMinimized; --Command) {
        const auto C = static_cast<TWndSysCommand>(Command);
        if (!Value.Contains(C))
            continue;
        TColorButtonCollectionItem& New = FButtons->Add();
        // These setters do not notify the panel. The rebuild at EndUpdate makes the buttons from
        // the finished items.
        New.SetCommand(C);
        // The ordinal indexes kCommandHints: wscClose (3) gives Close.
        New.SetHint(QString::fromLatin1(kCommandHints[static_cast<std::size_t>(Command)]));
        New.SetShowHint(true);
    }
    FButtons->EndUpdate();
    update();
}

QString TCaptionPanelMox::UniqueChildName(const QObject& Parent, const QString& Base) {
    auto Taken = [&](const QString& Name) {
        return Parent.findChild<QObject*>(Name, Qt::FindDirectChildrenOnly) != nullptr;
    };
    QString Name = Base;
    // Tries Base, then Base_1, Base_2 and so on, until no direct child of Parent has the name.
    for (int N = 1; Taken(Name); ++N)
        Name = Base + u'_' + QString::number(N);
    return Name;
}

void TCaptionPanelMox::CreateButtons() {
    // Every child goes, buttons or not, the last first.
    const QList<QWidget*> Children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // All direct child widgets go, not only colour buttons.
    for (auto Child = Children.rbegin(); Child != Children.rend(); ++Child)
        delete *Child;

    const int ButtonHeight = height() - 2 * FMargin;
    for (int I = 0; I < FButtons->Count(); ++I) {
        const TColorButtonCollectionItem& ButtonItem = FButtons->Items(I);
        auto* Button = new TColorButtonMox(this);
        // The tag ties the button to item I. ArangeButtons, InvalidateButton and
        // UpdateMaximizeRestoreGlyphs find items by it.
        Button->SetTag(I);
        Button->SetTabStop(false);
        if (FAutoButtonsWidth)
            FBtnWidth = ButtonHeight;
        TFont Font = Button->Font();
        Font.setSize(14);
        Button->SetFont(Font);
        Button->setGeometry(Button->x(), FMargin, FBtnWidth, ButtonHeight);
        Button->SetSelectFocused(false);
        // Two items with one command get distinct names, such as CaptionPanelButton3 and
        // CaptionPanelButton3_1.
        Button->setObjectName(
            UniqueChildName(*this, kButtonName + QString::number(ButtonItem.Command())));
        BindButton(*Button, ButtonItem);
        if (ButtonItem.Command() != Item::wscCustom)
            LoadButtonBitmap(*Button, ButtonItem.Command());
        Button->SetTransparent(false);
        Button->SetStretchPicture(false);
    }
    ArangeButtons();
}

void TCaptionPanelMox::BindButton(TColorButtonMox& Button,
                                  const TColorButtonCollectionItem& Source) {
    Button.SetHint(Source.Hint());
    Button.SetShowHint(Source.ShowHint());
    Button.setEnabled(Source.Enabled());
    Button.setVisible(Source.Visible());
    // Old clicked connections to the panel are cut first, so rebinding leaves one handler. A
    // custom handler is copied into the connection and gets the button as sender.
    disconnect(&Button, &QAbstractButton::clicked, this, nullptr);
    if (Source.Command() == Item::wscCustom) {
        Button.SetCaption(Source.Caption());
        if (const TColorButtonCollectionItem::TNotifyEvent& OnClick = Source.OnClick())
            connect(&Button, &QAbstractButton::clicked, this,
                    [OnClick, Sender = &Button] { OnClick(Sender); });
    } else {
        Button.SetCaption(QString());
        connect(&Button, &QAbstractButton::clicked, this,
                [this, Sender = &Button] { SysButtonClick(*Sender); });
    }
}

void TCaptionPanelMox::LoadButtonBitmap(TColorButtonMox& Button, TWndSysCommand Command) {
    switch (Command) {
    case Item::wscMinimized:
        Button.SetPicture(Glyph(kMinimizeGlyph));
        break;
    case Item::wscMaximized:
        Button.SetPicture(Glyph(kMaximizeGlyph));
        break;
    case Item::wscMaximizeRestore:
        // The glyph shows the state at loading time; UpdateMaximizeRestoreGlyphs loads it again.
        Button.SetPicture(Glyph(FForm != nullptr && FormWindowState(*FForm) == Vcl::wsMaximized
                                    ? kRestoreGlyph
                                    : kMaximizeGlyph));
        break;
    case Item::wscClose:
        Button.SetPicture(Glyph(kCloseGlyph));
        break;
    default:
        // wscRestore, wscSize and wscCustom get an empty picture.
        Button.SetPicture(QPixmap());
        break;
    }
}

void TCaptionPanelMox::UpdateMaximizeRestoreGlyphs() {
    for (TColorButtonMox* Button :
         findChildren<TColorButtonMox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (Button->Tag() >= 0 && Button->Tag() < FButtons->Count() &&
            FButtons->Items(Button->Tag()).Command() == Item::wscMaximizeRestore)
            LoadButtonBitmap(*Button, Item::wscMaximizeRestore);
    }
}

// Take FMargin 2, FBtnWidth 18, FIndentIcon 0 and width 200. The first right button goes to x 180,
// or 162 with the icon on the right, and each next one 18 further left. Left buttons start at 2,
// or at 20 after a left icon. Buttons of hidden items take no place.
void TCaptionPanelMox::ArangeButtons() {
    const bool IconShown = FormHasIcon();
    int LeftPos = FMargin;
    if (FIcon == icoOnLeft && IconShown)
        LeftPos = FMargin + 16 + FMargin + FIndentIcon;
    int RightPos = width() - FMargin - FBtnWidth;
    if (FIcon == icoOnRight && IconShown)
        RightPos -= 16 + FMargin + FIndentIcon;
    for (QObject* Child : children()) {
        auto* Button = qobject_cast<TColorButtonMox*>(Child);
        if (Button == nullptr || Button->Tag() < 0 || Button->Tag() >= FButtons->Count())
            continue;
        const TColorButtonCollectionItem& ButtonItem = FButtons->Items(Button->Tag());
        if (!ButtonItem.Visible())
            continue;
        int& Pos = ButtonItem.Alignment() == Item::wbaRight ? RightPos : LeftPos;
        if (Button->x() != Pos)
            Button->SetLeft(Pos);
        Pos += ButtonItem.Alignment() == Item::wbaRight ? -FBtnWidth : FBtnWidth;
    }
}

void TCaptionPanelMox::InvalidateButton(int Index) {
    // Out-of-range indexes do nothing, and only the first button with that tag is rebound.
    if (Index < 0 || Index >= FButtons->Count())
        return;
    for (TColorButtonMox* Button :
         findChildren<TColorButtonMox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (Button->Tag() == Index) {
            BindButton(*Button, FButtons->Items(Index));
            Button->update();
            return;
        }
    }
}

void TCaptionPanelMox::SysButtonClick(TColorButtonMox& Sender) {
    // The command is the number after the name's prefix (before any "_n"
    // that keeps the name unique).
    bool Ok = false;
    // CaptionPanelButton3_1 leaves 3_1 after the prefix and 3 before the underscore, which is
    // wscClose. A name without a number is ignored.
    const int Command = Sender.objectName().mid(kButtonName.size()).section(u'_', 0, 0).toInt(&Ok);
    if (Ok)
        WndSysCommand(static_cast<TWndSysCommand>(Command));
}

void TCaptionPanelMox::WndSysCommand(TWndSysCommand SysCommand) {
    if (FForm == nullptr)
        return;
    // Read before any change, for the restore case.
    const Qt::WindowStates State = FForm->windowState();
    switch (SysCommand) {
    case Item::wscMinimized:
        FForm->showMinimized();
        break;
    case Item::wscMaximized:
        FForm->showMaximized();
        break;
    case Item::wscMaximizeRestore:
        if (FormWindowState(*FForm) == Vcl::wsMaximized)
            FForm->showNormal();
        else
            FForm->showMaximized();
        break;
    case Item::wscClose:
        FForm->close();
        break;
    case Item::wscRestore:
        // A minimised form comes back as it was before, maximised or not.
        if (State.testFlag(Qt::WindowMinimized))
            FForm->setWindowState(State & ~Qt::WindowMinimized);
        else
            FForm->showNormal();
        break;
    case Item::wscSize:
        // Resizes from the bottom-right corner; without a window handle nothing happens.
        if (QWindow* Window = FForm->windowHandle())
            Window->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
        break;
    case Item::wscCustom:
        break;
    }
}

void TCaptionPanelMox::ToggleMaximized() {
    // Needs FForm set. A normal form is maximised; any other state gets wscRestore.
    WndSysCommand(FormWindowState(*FForm) == Vcl::wsNormal ? Item::wscMaximized : Item::wscRestore);
}

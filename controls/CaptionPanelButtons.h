#pragma once
// The window buttons of a caption panel: TColorButtonCollectionItem describes
// one button (its window command, side, hint and look), and
// TColorButtonsCollection holds the items of one panel in order. The panel
// builds one colour button per item (see TCaptionPanelMox::CreateButtons).

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TCaptionPanelMox;
class TColorButtonsCollection;

class TColorButtonCollectionItem : public QObject {
    Q_OBJECT

    Q_PROPERTY(TWndBtnAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(TWndSysCommand Command READ Command WRITE SetCommand)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    // The window command of a button; wscCustom runs the item's own click event.
    enum TWndSysCommand {
        wscMinimized,
        wscMaximized,
        wscMaximizeRestore,
        wscClose,
        wscRestore,
        wscSize,
        wscCustom
    };
    Q_ENUM(TWndSysCommand)

    // The side of the panel the button stands on.
    enum TWndBtnAlignment { wbaLeft, wbaRight };
    Q_ENUM(TWndBtnAlignment)

    // Called with the button control that was clicked (or with the item for Click).
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    // An item with the defaults that belongs to Collection; Collection.Add
    // makes one and keeps it.
    explicit TColorButtonCollectionItem(TColorButtonsCollection& Collection);

    // The position in the collection.
    int Index() const;
    // The panel whose button this item describes; null for a collection without one.
    TCaptionPanelMox* WndCaptionPanel() const;

    TWndBtnAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TWndBtnAlignment Value);
    TWndSysCommand Command() const { return FCommand; }
    void SetCommand(TWndSysCommand Value) { FCommand = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // A hidden item's button is hidden and gives up its place on the panel.
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    QString Hint() const { return FHint; }
    void SetHint(const QString& Value) { FHint = Value; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    const TNotifyEvent& OnClick() const { return FOnClick; }
    void SetOnClick(TNotifyEvent Value);

    // Takes Command, Enabled, Visible and Alignment of Source; the item stays
    // in its own collection and refreshes its own panel's button.
    void Assign(const TColorButtonCollectionItem& Source);
    // Calls OnClick with the item as sender.
    void Click();

private:
    // Refreshes the item's button on its panel.
    void Changed();

    TColorButtonsCollection& FCollection;
    TWndSysCommand FCommand = wscCustom;
    bool FEnabled = true;
    bool FVisible = true;
    TWndBtnAlignment FAlignment = wbaRight;
    QString FHint;
    bool FShowHint = false;
    QString FCaption;
    TNotifyEvent FOnClick;
};

using TWndSysCommand = TColorButtonCollectionItem::TWndSysCommand;
using TWndBtnAlignment = TColorButtonCollectionItem::TWndBtnAlignment;

// A set of window commands, bit n for the command of ordinal n.
class TSetOfWndSysCommand {
public:
    constexpr TSetOfWndSysCommand() = default;
    constexpr TSetOfWndSysCommand(std::initializer_list<TWndSysCommand> Commands) {
        for (TWndSysCommand Command : Commands)
            FBits = static_cast<std::uint8_t>(FBits | (1u << Command));
    }
    constexpr bool Contains(TWndSysCommand Command) const { return (FBits >> Command) & 1u; }
    bool operator==(const TSetOfWndSysCommand&) const = default;

private:
    std::uint8_t FBits = 0;
};

class TColorButtonsCollection : public QObject {
    Q_OBJECT

    Q_PROPERTY(int Count READ Count)

public:
    // Owner is the panel whose buttons the items describe, or null.
    explicit TColorButtonsCollection(TCaptionPanelMox* AOwner);
    ~TColorButtonsCollection() override;

    TCaptionPanelMox* Owner() const { return FOwner; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // The item at Index; throws std::out_of_range outside 0..Count-1.
    TColorButtonCollectionItem& Items(int Index) const;
    // Assigns Value to the item at Index.
    void SetItems(int Index, const TColorButtonCollectionItem& Value);
    int IndexOf(const TColorButtonCollectionItem& Item) const;

    // A new item with the defaults, at the end.
    TColorButtonCollectionItem& Add();
    // Frees the item at Index; throws std::out_of_range outside 0..Count-1.
    void Delete(int Index);
    // Frees every item, the last first.
    void Clear();

    // Changes inside the bracket reach the panel once, when it closes.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

private:
    friend class TColorButtonCollectionItem;
    // Items were added, removed or moved: the panel builds its buttons again.
    void Update();

    TCaptionPanelMox* FOwner;
    std::vector<std::unique_ptr<TColorButtonCollectionItem>> FItems;
    int FUpdateCount = 0;
};

#pragma once
// TMoxIniFile: the settings store. The whole settings file is held in memory
// as one list of entries keyed "Section/Ident", kept in ordinal key order so
// that every lookup is a binary search. Reads and writes are answered from
// memory; the file is written back on request or when the store is destroyed.
//
// The store needs no widgets: its members that take one (component
// properties, memos, a list written with its progress in a form's title,
// combo and check-list boxes) are built into the widget library
// keymox_utils_gui, the rest into keymox_utils_qt.

#include "Utils/FontValue.h"
#include "Utils/Types.h"
#include "Utils/Utils_Files.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <vector>

class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QWidget;

// One entry: the key (section, "/", ident) and the value text.
class TNameValueRec {
public:
    TNameValueRec(QString Name, QString Value) : FName(std::move(Name)), FValue(std::move(Value)) {}

    const QString& Name() const { return FName; }
    void setName(const QString& Name) { FName = Name; }
    const QString& Value() const { return FValue; }
    void setValue(const QString& Value) { FValue = Value; }

private:
    QString FName;
    QString FValue;
};

// 1 when A's key sorts after B's, 0 when they are equal, -1 otherwise (UTF-16
// code units, a proper prefix first).
int CompareNameValueRec(const TNameValueRec& A, const TNameValueRec& B);

class TMoxIniFile {
public:
    // Binds the store to FileName and loads it; with a name the store also
    // saves when destroyed (SaveWhenExit).
    explicit TMoxIniFile(const QString& FileName);
    ~TMoxIniFile();
    TMoxIniFile(const TMoxIniFile&) = delete;
    TMoxIniFile& operator=(const TMoxIniFile&) = delete;

    const QString& FileName() const { return FFileName; }
    const QString& ListItemName() const { return FListItemName; }
    void setListItemName(const QString& Name) { FListItemName = Name; }

    // True: the destructor saves the file.
    bool SaveWhenExit = false;

    // Binary search for Section/Ident: true with the index of a matching entry,
    // or false with the index where the key belongs.
    bool GetNameIndex(const QString& Section, const QString& Ident, int& Index) const;

    // Single reads and writes; these three are safe from several threads.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    void DeleteString(const QString& Section, const QString& Ident);

    // Index of the first entry of Section, -1 when it has none.
    int CheckSection(const QString& Section) const;
    void EraseSection(const QString& Section);
    // The section names in store order, each once (letter case ignored).
    void GetSectionList(QStringList& Sections) const;
    void RenameSection(const QString& OldSectionName, const QString& NewSectioName);
    // Appends "Section/Ident=Value" for every entry of Section.
    void ReadSection(const QString& Section, QStringList& ToString) const;
    // Adds the entries of SecFromName of FromIni (which may be this store) to
    // SecToName, beside any entry already there, after erasing SecToName when asked.
    void CopySection(const TMoxIniFile& FromIni, const QString& SecFromName,
                     const QString& SecToName, bool ClearIniSectionBeforeCopy);

    // Every line of the file that can be read is used. A file with lines that
    // cannot be read (bytes that are no text, lines that are no section
    // header, entry, comment or blank line) is kept beside it as FileName +
    // ".unreadable" (or ".unreadable.2" and so on, never replacing a copy),
    // and a message names the copy. A file that cannot be kept aside, or not
    // read at all, is said to stay as it is: no save of this store replaces
    // it. A FileName that is a symbolic link a save does not follow
    // (another user's link on the way), the operator's own link that leads
    // to no file, and another user's file are not read, and said
    // (ReadOwnFileToBytes). A save of the store writes only where the load
    // found its file (WriteToReadPlace), and says when that is gone.
    void LoadNewIniFile(const QString& FileName, bool SaveCurrIniFile);
    void ReloadIniFile();
    // Writes the store to its file; a failure is shown and the old file stays.
    void SaveIniFile();
    void SaveIniFileAs(const QString& FileName);
    void CopyToFile(const QString& FileName);
    void CopyFromFile(const QString& FileName);
    void Clear();

    int Count() const { return static_cast<int>(FNameValueRec.size()); }

    // Component properties of a form, named by paths "Component.Property",
    // kept in the form's section under the keys "Component_Property".
    // Saving passes every failure on; restoring skips a path whose property
    // cannot be set. A property without a text form ends either pass there.
    void SaveCompProp(QWidget* FormOwner, const QStringList& PropList);
    void RestoreCompProp(QWidget* FormOwner, const QStringList& PropList);

    // --- Typed values, lists and controls -------------------------------------
    // Every reader gives its Default for an absent entry (none, or an empty
    // value) and for text that does not convert; none of them throws. The
    // integer readers show a bad value under the caption "Error!" when asked.
    // No valid value of these readers comes near MaxTypedValueLength
    // characters: a longer one is bad by its length alone and is not converted.
    static constexpr qsizetype MaxTypedValueLength = 4096;

    // The value with one pair of enclosing double quotes removed.
    QString ReadStringWithoutMarks(const QString& Section, const QString& Ident,
                                   const QString& Default) const;
    // Character 0 is stored as the empty text.
    void WriteChar(const QString& Section, const QString& Ident, QChar Value);
    QChar ReadChar(const QString& Section, const QString& Ident, QChar Default) const;

    // Decimal text; read back in the integer syntax of the settings file
    // (leading blanks, a sign, decimal or "$"/"0x" hexadecimal digits).
    void WriteInteger(const QString& Section, const QString& Ident, std::int32_t Value);
    std::int32_t ReadInteger(const QString& Section, const QString& Ident, std::int32_t Default,
                             bool OutExceptInfo = false) const;
    void WriteInt64(const QString& Section, const QString& Ident, std::int64_t Value);
    std::int64_t ReadInt64(const QString& Section, const QString& Ident, std::int64_t Default,
                           bool OutExceptInfo = false) const;
    void WriteUInt64(const QString& Section, const QString& Ident, std::uint64_t Value);
    std::uint64_t ReadUInt64(const QString& Section, const QString& Ident, std::uint64_t Default,
                             bool OutExceptInfo = false) const;
    // The value is bare hexadecimal digits; anything else is shown and gives Default.
    std::int32_t ReadIntegerHex(const QString& Section, const QString& Ident,
                                std::int32_t Default) const;

    // A colour identifier ("clBlack") or "$" with eight hexadecimal digits.
    void WriteColor(const QString& Section, const QString& Ident, TColor Value);
    TColor ReadColor(const QString& Section, const QString& Ident, TColor Default) const;
    // "True" or "False"; read as "1"/"0", a number (zero is False) or the words.
    void WriteBool(const QString& Section, const QString& Ident, bool Value);
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    // Up to 15 significant digits with the locale's decimal separator; read
    // leniently (TextToFloatDef).
    void WriteFloat(const QString& Section, const QString& Ident, double Value);
    double ReadFloat(const QString& Section, const QString& Ident, double Default) const;
    // The font text of FontToText. Reading applies the stored text to SetFont,
    // or DefFont's when there is no entry; an empty value changes nothing, and a
    // text that does not convert gives SetFont DefFont's attributes.
    void WriteFont(const QString& Section, const QString& Ident, const TFont& Font);
    void ReadFont(TFont& SetFont, const QString& Section, const QString& Ident,
                  const TFont& DefFont) const;
    // "[Left,Top,Right,Bottom]" and "[X,Y]"; read field by field.
    void WriteRect(const QString& Section, const QString& Ident, const TRect& Value);
    TRect ReadRect(const QString& Section, const QString& Ident, const TRect& Default) const;
    void WritePoint(const QString& Section, const QString& Ident, const TPoint& Value);
    TPoint ReadPoint(const QString& Section, const QString& Ident, const TPoint& Default) const;

    // A whole list as one value, its line breaks replaced by Delim; the list
    // passed is changed to what is stored. A plain list stores a Delim and a
    // CR LF after its last line; a memo's text has no trailing Delim.
    void WriteStringsToString(QStringList& Strings, const QString& Section, const QString& Ident,
                              const QString& Delim);
    void WriteStringsToString(QPlainTextEdit& Memo, const QString& Section, const QString& Ident,
                              const QString& Delim);
    // The lines of one value, Delim marking the line breaks.
    void ReadStringToStrings(QStringList& Strings, const QString& Section, const QString& Ident,
                             const QString& Default, const QString& Delim) const;
    void ReadStringToStrings(QPlainTextEdit& Memo, const QString& Section, const QString& Ident,
                             const QString& Default, const QString& Delim) const;

    // A list under numbered keys: Ident holds the count, Ident + "0" … the items.
    // Replaces the stored list; Form, when given, shows the progress in its title.
    void WriteList(const QString& Section, const QString& Ident, const QStringList& List,
                   QWidget* Form = nullptr);
    // Adds the stored items to List (after clearing it unless Append), or the
    // lines of Default (when given) if the section has no entry at all, or if
    // nothing is stored, List is empty and UseDefaultIfEmpty.
    void ReadListParam(const QString& Section, const QString& Ident, bool Append, QStringList& List,
                       const QStringList* Default, bool UseDefaultIfEmpty) const;
    void ReadClearList(const QString& Section, const QString& Ident, QStringList& List,
                       const QStringList* Default, bool UseDefaultIfEmpty) const;
    void ReadList(const QString& Section, const QString& Ident, QStringList& List,
                  const QStringList* Default, bool UseDefaultIfEmpty) const;

    // Combo and check-list boxes (main thread). A drop-down list (a combo box
    // that is not editable) selects the item with the stored text, letters in
    // any case, or the first item when FirstIfNotFound; an editable one takes
    // the text as it is. There is no writer: store the text with WriteString.
    QString ReadComboBox(const QString& Section, const QString& Ident, const QString& Default,
                         QComboBox& ComboBox, bool FirstIfNotFound) const;
    // The texts of the checked items as a list; returns how many are checked.
    int WriteCheckListBox(const QString& Section, const QString& Ident,
                          const QListWidget& CheckList);
    // Checks the items named by the stored texts (letters in any case), leaving
    // the others as they are; returns how many stored texts matched an item.
    int ReadCheckListBox(const QString& Section, const QString& Ident,
                         QListWidget& CheckList) const;
    // Checks the items equal to stored numbers once the first
    // SourceDecimalSeparator of each is replaced by the locale's separator.
    void ReadFloatCheckListBox(const QString& Section, const QString& Ident, QListWidget& CheckList,
                               QChar SourceDecimalSeparator) const;

private:
    // Writes the store to FileName, where the load of it found its file (Place).
    void SaveToFile(const QString& FileName, const TReadPlace& Place) const;
    // Appends the entries of the lines; false when a line is no text, or no
    // comment, section header, entry or blank line, or an entry under a
    // section header that is no text (not appended).
    bool ParseIniLines(const std::vector<TTextLine>& Lines);
    void SortEntries();
    // An integer value read with TryText; Default for a missing or bad value, and a
    // bad one is shown when OutExceptInfo is set.
    template <typename Int>
    Int ReadIntegral(const QString& Section, const QString& Ident, Int Default, bool OutExceptInfo,
                     bool (*TryText)(const QString&, Int&)) const;
    // Shows "Section,Ident = Value" under the caption "Error!".
    static void ReportBadValue(const QString& Section, const QString& Ident, const QString& Value);
    // Deletes Ident + "0" … Ident + (Count - 1), as far as they exist.
    void DeleteNumberedKeys(const QString& Section, const QString& Ident, std::int64_t Count);
    // The number of entries of Section.
    int SectionSize(const QString& Section) const;

    std::vector<TNameValueRec> FNameValueRec;
    QString FFileName;
    QString FListItemName;
    mutable std::mutex FLock;
    // Files not read whole at a load that could not be kept aside: a save to
    // one of them is refused and said.
    QStringList FLeftAsItIs;
    // Where the load of the store's own file found it: where a save may write.
    TReadPlace FReadPlace;

    // The component of the path that SaveCompProp or RestoreCompProp is
    // handling; not owned.
    QPointer<QObject> FComponent;
};

// "[Left,Top,Right,Bottom]" and "[X,Y]".
QString RectToText(const TRect& Value);
QString PointToText(const TPoint& Value);
// Reads those forms: one pair of brackets ("(", "[" or "{" with ")", "]" or
// "}") is dropped, then each field before a comma converts with its own
// fallback from Default; text after the last needed comma sets the last field.
TRect TextToRect(const QString& Text, const TRect& Default);
TPoint TextToPoint(const QString& Text, const TPoint& Default);

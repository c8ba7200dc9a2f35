#pragma once
// TMoxIniFile: the settings store. The whole settings file is held in memory
// as one list of entries keyed "Section/Ident", kept in ordinal key order so
// that every lookup is a binary search. Reads and writes are answered from
// memory; the file is written back on request or when the store is destroyed.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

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

private:
    void SaveToFile(const QString& FileName) const;
    void ParseIniLines(const QString& Text);
    void SortEntries();

    std::vector<TNameValueRec> FNameValueRec;
    QString FFileName;
    QString FListItemName;
    mutable std::mutex FLock;

    // The component of the path that SaveCompProp or RestoreCompProp is
    // handling; not owned.
    QPointer<QObject> FComponent;
};

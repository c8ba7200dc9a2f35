/*
 * Keeps every setting in one vector of "Section/Ident" entries, sorted by UTF-16 code units, so
 * GetNameIndex and CheckSection can find keys by binary search. WriteString inserts at the index
 * the search returns, while renames, copies and loads append or rename entries and then re-sort.
 * LoadNewIniFile reads through ReadOwnFileToBytes, which records FReadPlace, then parses the
 * decoded lines. A file with unreadable lines gets a copy set aside, or its name goes into
 * FLeftAsItIs. SaveToFile refuses those names, writes a ruled header and one "[Section]" block per
 * run of equal sections, and writes only through the recorded place. Only the single read, write
 * and delete take FLock.
 */
#include "Utils/MoxIniFile.h"

#include "Utils/ComponentsUtil.h"
#include "Utils/Utils_Files.h"
#include "platform/MessageBox.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>

namespace {

// Views the string's own UTF-16 buffer without copying, so comparisons go by code unit with no
// locale or letter case; the view is valid only while text lives unchanged.
std::u16string_view units(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Code-unit order with a proper prefix first: "A/b" < "A/bc", and "a/x" > "B/x" because 0x61 >
// 0x42.
int compareKeys(const QString& a, const QString& b) {
    const int order = units(a).compare(units(b));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

QString keyOf(const QString& Section, const QString& Ident) {
    return Section + u'/' + Ident;
}

// A ";" and 59 hyphens, so the parser skips it as a comment.
const QString kHyphenLine = u';' + QString(59, u'-');

// The time is left out only when the clock reads exactly 00:00:00.000.
QString createdAt() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    QString text = locale.toString(now.date(), QLocale::ShortFormat);
    if (now.time() != QTime(0, 0))
        text += u' ' + locale.toString(now.time(), QLocale::LongFormat);
    return text;
}

// Cuts "Section/Ident=Value" at its first "/" and the first "=" after it.
void SplitSectionLine(const QString& Line, QString& Section, QString& Ident, QString& Value) {
    // "Main/Width=100=x" gives Section "Main", Ident "Width" and Value "100=x"; an ident may hold
    // "/" but never "=".
    const qsizetype slash = Line.indexOf(u'/');
    const qsizetype equals = Line.indexOf(u'=', slash + 1);
    Section = Line.left(slash);
    Ident = Line.mid(slash + 1, equals - slash - 1);
    Value = Line.mid(equals + 1);
}

// Keeps the error boxes on top and in front; the catch in SaveToFile uses plain MB_OK instead.
constexpr unsigned kErrorFlags = platform::MB_ICONERROR | platform::MB_SYSTEMMODAL |
                                 platform::MB_SETFOREGROUND | platform::MB_TOPMOST;

// The name as the operator finds it: a relative name with the current folder.
std::string shownName(const std::string& name) {
    std::error_code error;
    // The error_code overload does not throw; on failure the name is shown as given.
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return error ? name : absolute.string();
}

// Keeps the bytes of a settings file with lines that cannot be read in a new
// file beside it and says so, and what is in use: the settings read from its
// other lines, or the defaults when none could be read. False when no copy
// could be made (said as well).
bool keepUnreadable(const std::string& name, const TBytes& bytes, bool settingsRead) {
    static const std::string kSuffix = ".unreadable";
    const std::string what = "The settings file " + shownName(name) +
                             " has lines that cannot be read: bytes that are no text, or lines "
                             "that are no section, setting or comment.\r\n";
    const std::string inUse = settingsRead ? "The settings that could be read from it are in use"
                                           : "No setting could be read from it: the settings "
                                             "start from their defaults";
    int error = 0;
    // An empty result means no copy was made, with error holding the code that strerror turns into
    // text below.
    const std::string kept = KeepCopyBeside(name, bytes, kSuffix, error);
    if (!kept.empty()) {
        platform::MessageBox(what + "It is kept unchanged as " + shownName(kept) + ".\r\n" + inUse +
                                 ".",
                             "Warning!", platform::MB_OK | platform::MB_ICONWARNING);
        return true;
    }
    platform::MessageBox(what + "It could not be kept aside as " + shownName(name + kSuffix) +
                             ": " + std::strerror(error) + ".\r\n" + inUse +
                             ", but they are not saved over that file, which stays as it is.",
                         "Error!", kErrorFlags);
    return false;
}

// Says why a settings file was not read: a link that is not followed, the
// operator's own link that leads to no file, another user's file.
void sayNotRead(const std::string& name, TOwnRead read) {
    std::string text = "The settings file " + shownName(name);
    // Read needs no message, and Failed has already been shown by the reader.
    switch (read) {
    case TOwnRead::ForeignLink:
        text += " is a symbolic link that does not lead, through your own links only, to a file "
                "of yours: another user's link, a way through another user's link, or a link to "
                "another user's file or to something that is no file.\r\nIt was not read: the "
                "settings start from their defaults, and saving them replaces the link with a "
                "file of its own. What the link points to is left alone.";
        break;
    case TOwnRead::OwnLinkToNothing:
        text += " is your own symbolic link, but it leads to no file: to a name that is not "
                "there (a drive not mounted, say) or round in a loop.\r\nIt was not read: the "
                "settings start from their defaults, and they are not saved there. The link and "
                "what it points to are left alone.";
        break;
    case TOwnRead::ForeignFile:
        text += " is another user's file (or a hard link to one), not yours.\r\nIt was not "
                "read: the settings start from their defaults, and saving them puts a file of "
                "your own in its place, where the folder allows it. That user's file is never "
                "written.";
        break;
    case TOwnRead::Read:
    case TOwnRead::Failed:
        return;
    }
    platform::MessageBox(text, "Warning!", platform::MB_OK | platform::MB_ICONWARNING);
}

// Says that a save wrote nothing, the place of the load being gone.
void sayNotSaved(const std::string& name, const TReadPlace& place) {
    platform::MessageBox(
        "The settings were not saved: " + shownName(name) +
            (place.Way == TReadPlace::TWay::Nowhere
                 ? " is your own symbolic link that led to no file when the settings were "
                   "loaded. The link and what it points to are left as they are."
                 : " no longer leads to the file from which the settings were loaded. What it "
                   "leads to now is left as it is."),
        "Error!", kErrorFlags);
}

// A line of nothing but blanks and tabs, or none.
bool isBlank(const QString& line) {
    // An empty line counts as blank, since all_of over no characters is true.
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// "[" first and "]" last: the line names a section.
bool isSectionHeader(const QString& line) {
    // "[]" names the empty section, while a lone "[" is no header.
    return line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']');
}

// A line that is no text but would name a section without the characters
// that stand for its bytes that are no text (zero bytes, U+FFFD), such as a
// header behind a block zeroed in a crash.
bool isDamagedSectionHeader(QString line) {
    // "\0\0[Main]" becomes "[Main]" and counts as a damaged header.
    line.remove(QChar(0));
    line.remove(QChar(QChar::ReplacementCharacter));
    return isSectionHeader(line);
}

} // namespace

// Values are ignored: only the keys decide the order.
int CompareNameValueRec(const TNameValueRec& A, const TNameValueRec& B) {
    return compareKeys(A.Name(), B.Name());
}

// With an empty name nothing is loaded and SaveWhenExit stays false.
TMoxIniFile::TMoxIniFile(const QString& FileName) {
    if (!FileName.isEmpty()) {
        LoadNewIniFile(FileName, false);
        SaveWhenExit = true;
    }
}

// FFileName may have been set after construction, by LoadNewIniFile or SaveIniFileAs, and
// SaveWhenExit is public.
TMoxIniFile::~TMoxIniFile() {
    if (SaveWhenExit && !FFileName.isEmpty())
        SaveIniFile();
}

// Takes no lock: the public readers and writers hold FLock around it. Keys match case-sensitively.
// Searching "A/b" in ["A/a", "A/c"]: mid 0 is less, so low = 1; mid 1 is greater, so high = 0; the
// loop ends with Index 1.
bool TMoxIniFile::GetNameIndex(const QString& Section, const QString& Ident, int& Index) const {
    const QString key = keyOf(Section, Ident);
    int low = 0;
    // For an empty store high is -1, the loop is skipped and Index is 0.
    int high = Count() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int order = compareKeys(FNameValueRec[static_cast<std::size_t>(mid)].Name(), key);
        if (order < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (order == 0) {
                Index = mid;
                return true;
            }
        }
    }
    Index = low;
    return false;
}

void TMoxIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
    const std::lock_guard lock(FLock);
    int index = 0;
    // Inserting at the returned index keeps the vector sorted without a re-sort.
    if (GetNameIndex(Section, Ident, index))
        FNameValueRec[static_cast<std::size_t>(index)].setValue(Value);
    else
        FNameValueRec.emplace(FNameValueRec.begin() + index, keyOf(Section, Ident), Value);
}

QString TMoxIniFile::ReadString(const QString& Section, const QString& Ident,
                                const QString& Default) const {
    const std::lock_guard lock(FLock);
    int index = 0;
    return GetNameIndex(Section, Ident, index)
               ? FNameValueRec[static_cast<std::size_t>(index)].Value()
               : Default;
}

void TMoxIniFile::DeleteString(const QString& Section, const QString& Ident) {
    const std::lock_guard lock(FLock);
    int index = 0;
    if (GetNameIndex(Section, Ident, index))
        FNameValueRec.erase(FNameValueRec.begin() + index);
}

// Keys sharing the "Section/" prefix form one contiguous run in sorted order. The search may land
// anywhere inside that run, so the walk below steps back to its first entry.
int TMoxIniFile::CheckSection(const QString& Section) const {
    // The trailing "/" keeps "Main" from matching "MainWindow/..." keys.
    const QString prefix = Section + u'/';
    int low = 0;
    int high = Count() - 1;
    int found = -1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int order =
            ComparePrefix(FNameValueRec[static_cast<std::size_t>(mid)].Name(), prefix);
        if (order == 0) {
            found = mid;
            break;
        }
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    while (found > 0 &&
           TextStartsWith(FNameValueRec[static_cast<std::size_t>(found - 1)].Name(), prefix))
        --found;
    return found;
}

void TMoxIniFile::EraseSection(const QString& Section) {
    const int first = CheckSection(Section);
    if (first < 0)
        return;
    const QString prefix = Section + u'/';
    auto end = FNameValueRec.begin() + first;
    while (end != FNameValueRec.end() && TextStartsWith(end->Name(), prefix))
        ++end;
    FNameValueRec.erase(FNameValueRec.begin() + first, end);
}

// Entries come in store order, so the spelling kept is the first one seen: "ABC" sorts before
// "abc". A key with no "/" names no section.
void TMoxIniFile::GetSectionList(QStringList& Sections) const {
    Sections.clear();
    for (const TNameValueRec& entry : FNameValueRec) {
        const qsizetype slash = entry.Name().indexOf(u'/');
        if (slash < 0)
            continue;
        const QString section = entry.Name().left(slash);
        if (!Sections.contains(section, Qt::CaseInsensitive))
            Sections.append(section);
    }
}

// Only the first OldSectionName.size() characters are replaced, so "/Ident" stays. The re-sort is
// needed because the new name may sort elsewhere. Entries already under the new name remain beside
// the renamed ones.
void TMoxIniFile::RenameSection(const QString& OldSectionName, const QString& NewSectioName) {
    const int first = CheckSection(OldSectionName);
    if (first < 0)
        return;
    const QString prefix = OldSectionName + u'/';
    for (auto it = FNameValueRec.begin() + first;
         it != FNameValueRec.end() && TextStartsWith(it->Name(), prefix); ++it)
        it->setName(NewSectioName + it->Name().mid(OldSectionName.size()));
    SortEntries();
}

// ToString is not cleared, and each line carries the whole key.
void TMoxIniFile::ReadSection(const QString& Section, QStringList& ToString) const {
    const int first = CheckSection(Section);
    if (first < 0)
        return;
    const QString prefix = Section + u'/';
    for (auto it = FNameValueRec.begin() + first;
         it != FNameValueRec.end() && TextStartsWith(it->Name(), prefix); ++it)
        ToString.append(it->Name() + u'=' + it->Value());
}

void TMoxIniFile::CopySection(const TMoxIniFile& FromIni, const QString& SecFromName,
                              const QString& SecToName, bool ClearIniSectionBeforeCopy) {
    if (ClearIniSectionBeforeCopy)
        EraseSection(SecToName);
    // Collecting the lines first lets FromIni be this store: appending to the vector while walking
    // it would invalidate the walk.
    QStringList lines;
    FromIni.ReadSection(SecFromName, lines);
    for (const QString& line : lines) {
        QString section;
        QString ident;
        QString value;
        SplitSectionLine(line, section, ident, value);
        FNameValueRec.emplace_back(keyOf(SecToName, ident), value);
    }
    SortEntries();
}

// Saves under the old name and place before Clear and the rebinding. The removeAll lets each fresh
// load decide again whether the file stays as it is.
void TMoxIniFile::LoadNewIniFile(const QString& FileName, bool SaveCurrIniFile) {
    if (SaveCurrIniFile)
        SaveIniFile();
    Clear();
    FFileName = FileName;
    FLeftAsItIs.removeAll(FileName);
    const std::string name = FileName.toStdString();
    TBytes bytes;
    int error = 0;
    // The reader fills FReadPlace, which every later SaveIniFile hands to WriteToReadPlace.
    const TOwnRead read = ReadOwnFileToBytes(name, bytes, error, FReadPlace);
    switch (read) {
    case TOwnRead::Read:
        break;
    case TOwnRead::Failed:
        // Shown by the reader. A file that cannot be read cannot be kept
        // aside either: a save must not take its place.
        FLeftAsItIs.append(FileName);
        return;
    // The store stays empty but bound to FileName, so a later save still goes through FReadPlace.
    case TOwnRead::ForeignLink:
    case TOwnRead::OwnLinkToNothing:
    case TOwnRead::ForeignFile:
        sayNotRead(name, read);
        return;
    }
    // An empty file gives an empty store and is not flagged.
    if (bytes.empty())
        return;
    // Every line that can be read is used. When some cannot, the file's bytes
    // are kept beside it before a save replaces them; when no copy can be
    // made, a save leaves the file as it is.
    const bool whole = ParseIniLines(DecodeTextLines(bytes, TEncoding::None));
    // File order need not be key order. The stable sort keeps duplicate keys from the file in that
    // order, and both stay.
    SortEntries();
    if (!whole && !keepUnreadable(name, bytes, Count() > 0))
        FLeftAsItIs.append(FileName);
}

// "[Main]" then "Width=100" gives key "Main/Width" with value "100". A line before any header goes
// to the empty section as "/Width". The key is the text before the first "=".
bool TMoxIniFile::ParseIniLines(const std::vector<TTextLine>& Lines) {
    bool whole = true;
    QString section;
    // False under a section header that is no text: its entries would go to
    // a section that cannot be named, and are not used.
    bool sectionRead = true;
    for (const TTextLine& textLine : Lines) {
        const QString line = QString::fromStdString(textLine.Text);
        if (!textLine.IsText) {
            whole = false;
            // A non-text line that is no damaged header leaves sectionRead as it was.
            if (isDamagedSectionHeader(line))
                sectionRead = false;
            continue;
        }
        if (isBlank(line) || line.startsWith(u';'))
            continue;
        if (isSectionHeader(line)) {
            section = line.mid(1, line.size() - 2);
            sectionRead = true;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // A line such as "Width" with no "=" is dropped and marks the file as not whole.
        if (equals < 0 || !sectionRead) {
            whole = false;
            continue;
        }
        FNameValueRec.emplace_back(keyOf(section, line.left(equals)), line.mid(equals + 1));
    }
    return whole;
}

// Rereads the file and drops unsaved changes in memory, without saving first.
void TMoxIniFile::ReloadIniFile() {
    LoadNewIniFile(FFileName, false);
}

void TMoxIniFile::SaveIniFile() {
    SaveToFile(FFileName, FReadPlace);
}

void TMoxIniFile::SaveIniFileAs(const QString& FileName) {
    FFileName = FileName;
    // The place recorded belonged to the load of the old name, so it is cleared.
    FReadPlace = {};
    SaveIniFile();
}

void TMoxIniFile::CopyToFile(const QString& FileName) {
    // Writes under another name without rebinding the store to it.
    SaveToFile(FileName, {});
}

void TMoxIniFile::CopyFromFile(const QString& FileName) {
    const QString own = FFileName;
    TReadPlace ownPlace = FReadPlace;
    // The load clears the store, so the other file's entries replace the current ones. The own
    // name and place are then restored so that saves still go to the store's own file.
    LoadNewIniFile(FileName, false);
    FFileName = own;
    FReadPlace = std::move(ownPlace);
}

void TMoxIniFile::Clear() {
    FNameValueRec.clear();
}

void TMoxIniFile::SaveToFile(const QString& FileName, const TReadPlace& Place) const {
    if (FLeftAsItIs.contains(FileName)) {
        platform::MessageBox("The settings were not saved: " + shownName(FileName.toStdString()) +
                                 " could not be read whole when it was loaded, nor kept aside, "
                                 "and stays as it is.",
                             "Error!", kErrorFlags);
        return;
    }
    try {
        const std::string name = FileName.toStdString();
        // Folders are created only for a "/" past the first character, so "/x.ini" does not create
        // the root.
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos && slash > 0)
            CreateFolder(name.substr(0, slash));
        const QString crlf = QStringLiteral("\r\n");
        QString text = kHyphenLine + crlf + QStringLiteral("; Created at ") + createdAt() + crlf +
                       kHyphenLine + crlf;
        QString previous;
        for (const TNameValueRec& entry : FNameValueRec) {
            const qsizetype slashAt = entry.Name().indexOf(u'/');
            const QString section = entry.Name().left(slashAt);
            // Sorted entries keep each section contiguous, so each header is written once,
            // preceded by a blank line.
            if (section != previous) {
                text += crlf + u'[' + section + u']' + crlf;
                previous = section;
            }
            text += entry.Name().mid(slashAt + 1) + u'=' + entry.Value() + crlf;
        }
        // A file with anything beyond ASCII carries the UTF-8 mark, or the older
        // system reads it in its ANSI code page; a pure-ASCII file is left unmarked,
        // byte for byte what the older system writes.
        std::string bytes = text.toStdString();
        // "Größe" holds bytes of 0x80 and above, so the file gets the three-byte mark.
        if (std::any_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            bytes.insert(0, "\xEF\xBB\xBF");
        // NotThere means the place found at the load is gone. Anything thrown while creating the
        // folder or writing is reported by the catch below.
        if (WriteToReadPlace(name, Place, bytes) == TPlaceWrite::NotThere)
            sayNotSaved(name, Place);
    } catch (const std::exception&) {
        platform::MessageBox("Can not create file " + FileName.toStdString(), "Error",
                             platform::MB_OK);
    }
}

void TMoxIniFile::SortEntries() {
    // A stable sort keeps entries with equal keys in their previous order.
    std::stable_sort(FNameValueRec.begin(), FNameValueRec.end(),
                     [](const TNameValueRec& a, const TNameValueRec& b) {
                         return CompareNameValueRec(a, b) < 0;
                     });
}

#pragma once
// Whole-file helpers: size, folders, reading bytes or text, writing bytes or
// text. Failures are shown in a message box ("Error!") and never thrown; names
// and texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

// Text encodings of files. None: reading detects a byte-order mark, or
// UTF-16 without one where the bytes plainly are UTF-16 (DecodeTextLines), and
// otherwise decides line by line, UTF-8 for a line of valid UTF-8, else
// Windows-1251; writing uses UTF-8. ANSI is Windows-1251; Unicode is UTF-16
// little-endian.
enum class TEncoding { None, ANSI, UTF8, Unicode, BigEndianUnicode };

// Size of the file in bytes (links followed; a folder gives 0), -1 when there is none.
std::int64_t GetFileSize64(const std::string& FileName);

// Creates Path with every missing folder above it: 0 nothing to do (empty path
// or an existing folder), 1 created, 2 failed.
int CreateFolder(const std::string& Path);

// The whole file; empty when it is missing, empty or unreadable. A file that
// is there but cannot be read is shown, and error is its errno (else 0).
TBytes ReadFileToBytes(const std::string& FileName, int& error);
TBytes ReadFileToBytes(const std::string& FileName);

// What ReadOwnFileToBytes found at a name.
enum class TOwnRead {
    Read,        // the file read whole; nothing for a missing one or one that is no regular file
    Failed,      // there, but it could not be read: shown, error is the errno
    ForeignLink, // a symbolic link that a save does not follow: not read
    OwnLinkToNothing, // this user's own link, leading to no file or round in a loop: not read
    ForeignFile,      // another user's file (or a hard link to one): not read
};

// Where a load found its file, and so where the save after it may write
// (WriteToReadPlace): the folder by its identity, and the name in it.
struct TReadPlace {
    enum class TWay {
        None,     // nothing loaded: a save goes where WriteToFile goes
        Name,     // the name itself, in its folder as named; a link there is replaced
        OwnLinks, // the file that this user's own links led to
        Nowhere,  // this user's own link that led to no file: nothing is saved
    };
    TWay Way = TWay::None;
    bool FolderFound = false;
    std::uint64_t FolderDevice = 0;
    std::uint64_t FolderInode = 0;
    std::string Name;
};

// The whole file that a save replaces: FileName itself when it is no link,
// or, when it is a symbolic link, the file it leads to through this user's
// own links only, a regular file of this user. Another user's link on the way
// or a link to anything else (ForeignLink; anyone who may write a shared
// folder can plant one, and settings read through it would be saved as this
// user's own), this user's own link that leads nowhere or round in a loop
// (OwnLinkToNothing: a drive not mounted yet), and another user's file
// (ForeignFile) are not read. The links in FileName's own folder part are
// followed as named. Place tells where the file was found, for the save. A
// failure is shown as ReadFileToBytes shows it.
TOwnRead ReadOwnFileToBytes(const std::string& FileName, TBytes& Bytes, int& error,
                            TReadPlace& Place);

// One line of a text file: its text in UTF-8, the line break that ended it
// ("\r\n", "\r", "\n"; empty for a last line without one), and whether the
// line is text. A line is no text when it holds a zero byte (U+0000 in
// UTF-16), or bytes that are no characters in the encoding it is read in:
// malformed sequences of UTF-8 read as UTF-8 (each U+FFFD in Text), the byte
// 0x98 of Windows-1251 (dropped from Text), a lone surrogate of UTF-16
// (U+FFFD). Other control characters (an escape, a form feed, ^Z) are text.
// An odd last byte of UTF-16 that is no CR or LF is an empty line of no text
// of its own.
struct TTextLine {
    std::string Text;
    std::string Break;
    bool IsText = true;
};

// Bytes decoded to UTF-8 lines, cut at CR LF, a lone CR and a lone LF. With
// an Encoding given, that encoding is used and its own byte-order mark
// skipped; without one, a UTF-8 or UTF-16 byte-order mark selects its
// encoding and is skipped. Bytes without a mark that may be UTF-16, their
// zero bytes (an odd last byte left out) all at odd offsets (little-endian)
// or all at even ones (big-endian), or plainly UTF-16 (zero bytes in the
// high-byte places and in whole zero characters only, and line breaks, each
// CR or LF byte in a low-byte place beside a high byte below 0x20), are read
// both ways: as UTF-16 when its lines of text hold more printable ASCII
// characters than the other reading's (plainly UTF-16: at least as many).
// Any other bytes are read line by line as None says; their zero bytes stay
// in the text as U+0000.
std::vector<TTextLine> DecodeTextLines(const TBytes& Bytes, TEncoding Encoding = TEncoding::None);

// The lines of DecodeTextLines joined with their line breaks.
std::string DecodeText(const TBytes& Bytes, TEncoding Encoding = TEncoding::None);

// The whole file decoded to UTF-8 (DecodeText).
std::string ReadTextFile(const std::string& FileName, TEncoding Encoding = TEncoding::None);

// Keeps Bytes in a new file beside FileName, named FileName + Suffix, or, when
// that name is taken, FileName + Suffix + ".2", ".3" and so on: nothing is ever
// replaced, and nothing is written through a link (O_EXCL). The copy is on
// the disk (flushed, its folder too) when this returns. Its name, or empty
// with error set and no copy left; nothing is shown.
std::string KeepCopyBeside(const std::string& FileName, const TBytes& Bytes,
                           const std::string& Suffix, int& error);

// Writes the first Size bytes of Buffer, plus CR LF when AddCRLF. With Append
// and an existing file they go to its end. Otherwise the file is replaced as a
// whole: the bytes go to a temporary file in the same folder, reach the disk,
// and then take the file's place, so the old file stays as it was whenever the
// write fails. A symbolic link at FileName that is this user's own and leads,
// through links of this user only (folder links on the way included), to a
// regular file of this user is kept: that file is replaced, through a
// temporary file in its own folder. Any other link (another user's, one that
// leads through another user's link, or one that leads elsewhere) is replaced
// by the file, never written through. The links in FileName's own folder
// part are followed as named. The new file keeps the mode of this user's own
// file that it replaces; any other new file is writable by this user only.
// Only in a folder that may not be written (read-only) is an existing
// regular file of this user overwritten in place, the old content put back
// when the new one cannot be written whole. The folder is not created. True
// when everything was written.
bool WriteToFile(const std::string& FileName, const void* Buffer, std::int32_t Size, bool Append,
                 bool AddCRLF);

// How WriteToReadPlace ended.
enum class TPlaceWrite {
    Written,
    Failed,   // shown
    NotThere, // the name no longer leads where the load found its file, or a
              // load found no file through this user's own link: nothing written
};

// Replaces the file that a load of FileName found (Place, from
// ReadOwnFileToBytes) with Bytes, as WriteToFile replaces a file, and only
// that one: a save never writes into a file that the load did not read. The
// name itself (Name) is replaced whatever stands there now, a link included,
// when its folder is still the folder of the load; the file at the end of
// this user's own links (OwnLinks) when they still lead to the same name in
// the same folder. A Place of no load (None) is written as WriteToFile
// writes.
TPlaceWrite WriteToReadPlace(const std::string& FileName, const TReadPlace& Place,
                             std::string_view Bytes);

// Encodes Text (UTF-8) with Encoding, without a byte-order mark, and writes it
// with WriteToFile. An empty text does nothing at all (true).
bool WriteStringToFile(const std::string& FileName, const std::string& Text, TEncoding Encoding,
                       bool Append);

#include "server/MorseCode.h"

const TMorseTable<33, 90> code{{
    ".-...",    // !
    "",         // "
    "-.--.",    // #
    "...-.-",   // $
    "...-.",    // %
    "-.-.-",    // &
    "",         // '
    "",         // (
    "",         // )
    "...-.-",   // *
    ".-.-.",    // +
    "--....--", // ,
    "-......-", // -
    ".-.-.-",   // .
    "-..-.",    // /
    "-----",    // 0
    ".----",    // 1
    "..---",    // 2
    "...--",    // 3
    "....-",    // 4
    ".....",    // 5
    "-....",    // 6
    "--...",    // 7
    "---..",    // 8
    "----.",    // 9
    "",         // :
    "",         // ;
    "",         // <
    "-...-",    // =
    "",         // >
    "..--..",   // ?
    ".-.-",     // @
    ".-",       // A
    "-...",     // B
    "-.-.",     // C
    "-..",      // D
    ".",        // E
    "..-.",     // F
    "--.",      // G
    "....",     // H
    "..",       // I
    ".---",     // J
    "-.-",      // K
    ".-..",     // L
    "--",       // M
    "-.",       // N
    "---",      // O
    ".--.",     // P
    "--.-",     // Q
    ".-.",      // R
    "...",      // S
    "-",        // T
    "..-",      // U
    "...-",     // V
    ".--",      // W
    "-..-",     // X
    "-.--",     // Y
    "--..",     // Z
}};

const TMorseTable<192, 223> code_rus{{
    ".-",    // А
    "-...",  // Б
    ".--",   // В
    "--.",   // Г
    "-..",   // Д
    ".",     // Е
    "...-",  // Ж
    "--..",  // З
    "..",    // И
    ".---",  // Й
    "-.-",   // К
    ".-..",  // Л
    "--",    // М
    "-.",    // Н
    "---",   // О
    ".--.",  // П
    ".-.",   // Р
    "...",   // С
    "-",     // Т
    "..-",   // У
    "..-.",  // Ф
    "....",  // Х
    "-.-.",  // Ц
    "---.",  // Ч
    "----",  // Ш
    "--.-",  // Щ
    "",      // Ъ
    "-.--",  // Ы
    "-..-",  // Ь
    "..-..", // Э
    "..--",  // Ю
    ".-.-",  // Я
}};

namespace {

// Windows-1251 upper-casing of the letters the tables carry: 'a' to 'z' and
// 'а' to 'я' (224 to 255). Other small letters of the code page have no entry
// in either case, so they need no mapping here.
unsigned char UpperCase1251(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 224)
        return static_cast<unsigned char>(c - 32);
    return c;
}

} // namespace

std::string CharToCode(char C) {
    if (C == ' ' || C == '_')
        return std::string(1, C);
    const unsigned char U = UpperCase1251(static_cast<unsigned char>(C));
    if (code.Contains(U))
        return std::string(code[U]);
    if (code_rus.Contains(U))
        return std::string(code_rus[U]);
    return {};
}

/*
 * Applies the settings table from the header. Integer reads and writes go through InRange, while
 * colour and text keys go to the ini file unchanged. Keys rebuilds every name a section holds:
 * each form gets its place keys plus CompPropKey of each kept path, and the macro keys get one
 * name per key, kind and layer.
 */
#include "keyboard/core/KeymoxIni.h"

#include "Utils/FormStateKeys.h"
#include "Utils/MoxIniFile.h"

#include <algorithm>

namespace KeymoxIni {

namespace {

// Keeps a value inside the key's bounds or replaces it. For example, NumberStyle (0 to 9,
// UseDefault) turns 12 into 3, and Speed (30 to 800, Clamp) turns 900 into 800.
std::int32_t InRange(const TIntegerKey& Key, std::int32_t Value) {
    if (Value >= Key.Min && Value <= Key.Max)
        return Value;
    return Key.OutOfRange == TOutOfRange::Clamp ? std::clamp(Value, Key.Min, Key.Max) : Key.Default;
}

// The form-state keys of a form that keeps Paths.
QStringList FormKeys(std::span<const QStringView> Paths) {
    QStringList keys;
    for (const QStringView key : FormPlaceKeys)
        keys.append(key.toString());
    for (const QStringView path : Paths)
        keys.append(CompPropKey(path));
    return keys;
}

} // namespace

QStringList StatePaths(std::span<const QStringView> Paths) {
    QStringList paths;
    for (const QStringView path : Paths)
        paths.append(path.toString());
    return paths;
}

QString FunctionKey(int Number) {
    return FunctionKeyPrefix.toString() + QString::number(Number);
}

QString MacroValueName(const QString& Key, QStringView Kind, QStringView Layer) {
    // Appends to a copy, so Key is left as it was: "F1" + "Caption" + "CTRL" gives
    // "F1CaptionCTRL".
    QString name = Key;
    return name.append(Kind).append(Layer);
}

std::int32_t Read(const TMoxIniFile& Ini, const TIntegerKey& Key) {
    return Read(Ini, Key, Key.Default);
}

// The fallback handed to ReadInteger also passes through InRange, so an out-of-range Default from
// the caller is clamped or replaced like a stored value.
std::int32_t Read(const TMoxIniFile& Ini, const TIntegerKey& Key, std::int32_t Default) {
    return InRange(Key,
                   Ini.ReadInteger(Key.Section.toString(), Key.Name.toString(), Default, true));
}

void Write(TMoxIniFile& Ini, const TIntegerKey& Key, std::int32_t Value) {
    // Writes are checked as well, so a value stored through here is always within the key's range.
    Ini.WriteInteger(Key.Section.toString(), Key.Name.toString(), InRange(Key, Value));
}

TColor Read(const TMoxIniFile& Ini, const TColorKey& Key) {
    return Ini.ReadColor(Key.Section.toString(), Key.Name.toString(), Key.Default);
}

void Write(TMoxIniFile& Ini, const TColorKey& Key, TColor Value) {
    Ini.WriteColor(Key.Section.toString(), Key.Name.toString(), Value);
}

QString Read(const TMoxIniFile& Ini, const TTextKey& Key) {
    return Ini.ReadString(Key.Section.toString(), Key.Name.toString(), Key.Default.toString());
}

void Write(TMoxIniFile& Ini, const TTextKey& Key, const QString& Value) {
    Ini.WriteString(Key.Section.toString(), Key.Name.toString(), Value);
}

QStringList Keys(QStringView Section) {
    if (Section == CWFormSection) {
        QStringList keys = FormKeys(CWFormStatePaths);
        for (const TIntegerKey& key : {Speed, TXDelay, RXDelay, CountSymbolToTx, NumberStyle})
            keys.append(key.Name.toString());
        keys.append(SendTextColor.Name.toString());
        return keys;
    }
    // Both sections use the same names, "COMPort" and "Signal", so the CW keys' names serve for
    // PTT too.
    if (Section == CWSection || Section == PTTSection)
        return {CWPort.Name.toString(), CWSignal.Name.toString()};
    if (Section == TypeFormSection) {
        QStringList keys = FormKeys(TypeFormStatePaths);
        keys.append(TypeFormSpeed.Name.toString());
        // The speed is also kept as the form-state path "SpeedEdit.Value", so its name may already
        // be in the list; only one copy is kept.
        keys.removeDuplicates();
        return keys;
    }
    if (Section == MacrosSetupFormSection)
        return FormKeys(MacrosSetupFormStatePaths);
    if (Section == MacrosSection) {
        // A function key has every value in every layer; the control buttons
        // have theirs in the plain layer only, and TX its font alone.
        QStringList keys;
        const std::array Kinds = {MacroTextKind, MacroCaptionKind, MacroColorKind, MacroFontKind};
        // Twelve keys, four kinds and four layers give 192 names. The three buttons add 12 more
        // and TX adds one, for 205 in all.
        for (int number = 1; number <= FunctionKeyCount; ++number)
            for (const QStringView kind : Kinds)
                for (const QStringView layer : MacroLayers)
                    keys.append(MacroValueName(FunctionKey(number), kind, layer));
        for (const QStringView key : {ESCMacroKey, TuneMacroKey, PauseMacroKey})
            for (const QStringView kind : Kinds)
                keys.append(MacroValueName(key.toString(), kind, {}));
        keys.append(MacroValueName(TXMacroKey.toString(), MacroFontKind, {}));
        return keys;
    }
    return {};
}

} // namespace KeymoxIni

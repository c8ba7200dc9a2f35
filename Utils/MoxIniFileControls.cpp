// TMoxIniFile: the members that take a widget: memos, a list written with
// its progress in a form's title, combo boxes and check-list boxes (a
// QListWidget with checkable items). These run on the main thread.

#include "Utils/MoxIniFile.h"

#include "Utils/ComponentsUtil.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QWidget>

namespace {

// The row of the first item with this text, letters compared in any case; -1
// when there is none.
int findItem(const QListWidget& CheckList, const QString& Text) {
    for (int row = 0; row < CheckList.count(); ++row) {
        if (CheckList.item(row)->text().compare(Text, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

} // namespace

// The memo's own text changes too: its lines are joined by Delim and that one line is stored.
// Lines "a" and "b" with Delim ";" show and store "a;b". A trailing line break leaves an empty
// last part, so "a\nb\n" gives "a;b;".
void TMoxIniFile::WriteStringsToString(QPlainTextEdit& Memo, const QString& Section,
                                       const QString& Ident, const QString& Delim) {
    Memo.setPlainText(Memo.toPlainText().split(u'\n').join(Delim));
    WriteString(Section, Ident, Memo.toPlainText());
}

void TMoxIniFile::ReadStringToStrings(QPlainTextEdit& Memo, const QString& Section,
                                      const QString& Ident, const QString& Default,
                                      const QString& Delim) const {
    // This is the inverse of the writer above. The stored text, with Delim turned into line breaks
    // by ReplaceAll, replaces the memo's whole text, so "a;b" with Delim ";" shows as two lines.
    Memo.setPlainText(ReplaceAll(ReadString(Section, Ident, Default), Delim, QStringLiteral("\n")));
}

void TMoxIniFile::WriteList(const QString& Section, const QString& Ident, const QStringList& List,
                            QWidget* Form) {
    // An existing list is removed first: its count key and each numbered key below the old count.
    // Writing 2 items over 5 therefore leaves no Ident2 to Ident4 behind. A bad stored count is
    // reported and read as 0, which deletes no numbered key.
    if (CheckSection(Section) != -1) {
        const std::int32_t stored = ReadInteger(Section, Ident, 0, true);
        DeleteString(Section, Ident);
        DeleteNumberedKeys(Section, Ident, stored);
    }
    const auto count = List.size();
    // For Ident "Files" and three items the store holds Files=3, then Files0, Files1 and Files2.
    WriteString(Section, Ident, QString::number(count));
    for (qsizetype i = 0; i < count; ++i) {
        WriteString(Section, Ident + QString::number(i), List[i]);
        if (Form != nullptr) {
            // The caption counts from 0, so the last of 3 items shows "2/ Total rec.: 3".
            Form->setWindowTitle(
                QStringLiteral("Write rec.: %1/ Total rec.: %2").arg(i).arg(count));
            // Paint the caption; the operator's input waits until the list is written.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
}

QString TMoxIniFile::ReadComboBox(const QString& Section, const QString& Ident,
                                  const QString& Default, QComboBox& ComboBox,
                                  bool FirstIfNotFound) const {
    const QString result = ReadString(Section, Ident, Default);
    // Only a fixed list must match an item. The first item whose text equals the stored one in any
    // letter case is selected. With no match it is index 0 when FirstIfNotFound and the list has
    // items, else -1, which clears the selection. An editable box shows the stored text as it is.
    // The stored text is returned either way.
    if (!ComboBox.isEditable()) {
        int index = -1;
        for (int i = 0; i < ComboBox.count() && index < 0; ++i) {
            if (ComboBox.itemText(i).compare(result, Qt::CaseInsensitive) == 0)
                index = i;
        }
        if (index < 0 && FirstIfNotFound && ComboBox.count() > 0)
            index = 0;
        ComboBox.setCurrentIndex(index);
    } else {
        ComboBox.setEditText(result);
    }
    return result;
}

int TMoxIniFile::WriteCheckListBox(const QString& Section, const QString& Ident,
                                   const QListWidget& CheckList) {
    // Only fully checked items are saved, in row order, and the count returned is the number
    // written.
    QStringList checked;
    for (int row = 0; row < CheckList.count(); ++row) {
        if (CheckList.item(row)->checkState() == Qt::Checked)
            checked.append(CheckList.item(row)->text());
    }
    WriteList(Section, Ident, checked);
    return static_cast<int>(checked.size());
}

int TMoxIniFile::ReadCheckListBox(const QString& Section, const QString& Ident,
                                  QListWidget& CheckList) const {
    QStringList stored;
    // Items are only ever checked, never cleared, so earlier checks stay. Stored texts match in
    // any letter case, a text with no item is skipped, and a text stored twice counts twice in the
    // result.
    ReadList(Section, Ident, stored, nullptr, false);
    int matched = 0;
    for (const QString& text : stored) {
        const int row = findItem(CheckList, text);
        if (row >= 0) {
            CheckList.item(row)->setCheckState(Qt::Checked);
            ++matched;
        }
    }
    return matched;
}

void TMoxIniFile::ReadFloatCheckListBox(const QString& Section, const QString& Ident,
                                        QListWidget& CheckList,
                                        QChar SourceDecimalSeparator) const {
    QStringList stored;
    ReadList(Section, Ident, stored, nullptr, false);
    const QString separator = QLocale().decimalPoint();
    for (QString text : stored) {
        // Only the first SourceDecimalSeparator is replaced, and the item must then match exactly,
        // letter case included. "1.5" saved with '.' finds the item "1,5" under a locale using
        // ','.
        const qsizetype at = text.indexOf(SourceDecimalSeparator);
        if (at >= 0)
            text.replace(at, 1, separator);
        for (int row = 0; row < CheckList.count(); ++row) {
            if (CheckList.item(row)->text() == text) {
                CheckList.item(row)->setCheckState(Qt::Checked);
                break;
            }
        }
    }
}

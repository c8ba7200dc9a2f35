// TMoxIniFile: combo boxes and check-list boxes (a QListWidget with checkable
// items). These run on the main thread.

#include "Utils/MoxIniFile.h"

#include <QComboBox>
#include <QListWidget>
#include <QLocale>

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

QString TMoxIniFile::ReadComboBox(const QString& Section, const QString& Ident,
                                  const QString& Default, QComboBox& ComboBox,
                                  bool FirstIfNotFound) const {
    const QString result = ReadString(Section, Ident, Default);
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

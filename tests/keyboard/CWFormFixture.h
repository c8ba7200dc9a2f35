#pragma once
// A main form started in a temporary folder of its own: "Keymox.ini" lands
// there, and Keymoxd is looked for there (the stand-in, the real one, or none).
// Message boxes are caught.

#include "keyboard/forms/CWf.h"

#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include "Utils/MoxIniFile.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class CWFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        OldFolder = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(Folder.path().string()));
        CWfUnit.KeymoxsvcFolder = Folder.path().string() + "/";
    }
    void TearDown() override {
        Form.reset();
        QDir::setCurrent(OldFolder);
        CWfUnit.KeymoxsvcFolder.clear();
    }

    // Puts a program beside the form as its keying server.
    void PutKeymoxd(const char* Program = KEYMOX_STANDIN) const {
        std::filesystem::copy_file(Program, Folder / "Keymoxd");
    }
    // Settings that have the CW line keyed on the RTS line of the port at PortPath.
    void KeyOn(const std::string& PortPath) const {
        writeBytes(Folder / "Keymox.ini", "[CW]\nCOMPort=" + PortPath + "\nSignal=RTS\n");
    }
    void Create() { Form = std::make_unique<TCWForm>(); }
    void CreateAndShow() {
        Create();
        Form->show();
    }

    // The command lines the stand-in has received so far.
    std::vector<std::string> Commands() const {
        std::istringstream Text(readBytes(Folder / "commands.txt"));
        std::vector<std::string> Lines;
        for (std::string Line; std::getline(Text, Line);)
            Lines.push_back(Line);
        return Lines;
    }
    // Waits until the stand-in has received Count lines; all it has then.
    std::vector<std::string> WaitForCommands(std::size_t Count) const {
        [[maybe_unused]] const bool Came =
            QTest::qWaitFor([&] { return Commands().size() >= Count; }, 10000);
        return Commands();
    }

    std::string KeymoxdPath() const { return Folder / "Keymoxd"; }

    TempFolder Folder;
    MessageLog Messages;
    std::unique_ptr<TCWForm> Form;
    QString OldFolder;
};

/*
 * Builds a fresh 300x150 form for each test, with a label filling a zero-margin vertical layout
 * and a caption panel created on the form. Tests call Show before checking visibility, geometry or
 * clicks, look up panel buttons with Button, and render the panel alone with Grab. AddMainMenu is
 * optional and keeps the bar's Edit action in a member for later checks.
 */
#pragma once
// A test form that carries a caption panel: a label in a vertical layout as
// its content and, on request, a menu bar File (New, Open, Exit), Edit, Help.

#include "controls/CaptionPanelMox.h"
#include "controls/ColorButtonMox.h"
#include "tests/support/QtSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

class CaptionPanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TCaptionPanelForm>();
        Form->setObjectName(u"TestForm"_s);
        Form->setWindowTitle(u"Keymox"_s);
        Form->resize(300, 150);
        auto* Layout = new QVBoxLayout(Form.get());
        Layout->setContentsMargins(0, 0, 0, 0);
        auto* Content = new QLabel(u"Content"_s, Form.get());
        Content->setObjectName(u"Content"_s);
        Layout->addWidget(Content);
        Panel = new TCaptionPanelMox(Form.get());
        Panel->setObjectName(u"CaptionPanel"_s);
    }

    void AddMainMenu() {
        auto* Bar = new QMenuBar(Form.get());
        Bar->setObjectName(u"MainMenu"_s);
        QMenu* File = Bar->addMenu(u"File"_s);
        File->setObjectName(u"File"_s);
        for (const QString& Name : {u"New"_s, u"Open"_s, u"Exit"_s})
            File->addAction(Name)->setObjectName(Name);
        Edit = Bar->addAction(u"Edit"_s);
        Edit->setObjectName(u"Edit"_s);
        Bar->addAction(u"Help"_s)->setObjectName(u"Help"_s);
        // setMenuBar places the bar above the layout's items, so the label stays the only content
        // row.
        Form->layout()->setMenuBar(Bar);
    }

    // Waits until the window is exposed and then drains pending events, so layout and first paints
    // are done before checks. An ASSERT failure here returns from Show only, not from the calling
    // test.
    void Show() {
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        QCoreApplication::processEvents();
    }

    // Only direct children of the panel match; returns null when no button has that name, which
    // the tests check before dereferencing.
    TColorButtonMox* Button(const QString& Name) const {
        return Panel->findChild<TColorButtonMox*>(Name, Qt::FindDirectChildrenOnly);
    }

    // RGB32 gives every pixel full alpha, so pixelColor results compare cleanly with TColor
    // values.
    QImage Grab() const { return Panel->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<TCaptionPanelForm> Form;
    TCaptionPanelMox* Panel = nullptr;
    QAction* Edit = nullptr;
};

// Draws a form with an active caption panel on a real X server and keeps the
// picture as a test artefact (artifacts/caption_panel.png): the panel with
// the form's icon, its caption and its window buttons, and below it the
// toolbar copy of the form's menu bar.
#include "controls/CaptionPanelMox.h"
#include "tests/support/QtScreenshot.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

// A key on a blue ground, for the form's icon.
QIcon KeyIcon() {
    QPixmap Picture(32, 32);
    Picture.fill(QColor(0x20, 0x50, 0xA0));
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QPen(Qt::white, 4));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawEllipse(5, 5, 12, 12);
    Painter.drawLine(15, 15, 27, 27);
    Painter.drawLine(22, 22, 26, 18);
    return QIcon(Picture);
}

TEST(CaptionPanelScreenshot, ActivePanelWithButtonsAndMenuCopy) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);

    TCaptionPanelForm Form;
    Form.setWindowTitle(u"Keymox - CW keyboard"_s);
    Form.setWindowIcon(KeyIcon());
    Form.resize(420, 160);
    auto* Layout = new QVBoxLayout(&Form);
    auto* Content = new QLabel(u"CQ CQ DE TEST TEST K"_s, &Form);
    Content->setAlignment(Qt::AlignCenter);
    Layout->addWidget(Content);
    auto* Bar = new QMenuBar(&Form);
    QMenu* File = Bar->addMenu(u"File"_s);
    File->setObjectName(u"File"_s);
    File->addAction(u"Setup"_s);
    File->addAction(u"Exit"_s);
    Bar->addAction(u"Macros"_s)->setObjectName(u"Macros"_s);
    Bar->addAction(u"Help"_s)->setObjectName(u"Help"_s);
    Layout->setMenuBar(Bar);

    auto* Panel = new TCaptionPanelMox(&Form);
    Form.CaptionPanel = Panel;
    Panel->SetHeight(20);
    Panel->SetColorActiveStart(0x803000);
    Panel->SetColorActiveEnd(0xF0C090);
    Panel->SetFontColorActive(clWhite);
    Panel->SetFormIcon(TCaptionPanelMox::icoOnLeft);
    Panel->SetIndentIcon(2);
    Panel->SetMargin(2);
    TColorButtonCollectionItem& Custom = Panel->Buttons()->Add();
    Custom.SetCaption(u"?"_s);
    Custom.SetAlignment(TColorButtonCollectionItem::wbaRight);
    Panel->SetActive(true);

    ASSERT_TRUE(ShowActiveAtTopLeft(Form));
    ASSERT_TRUE(Panel->WndActivate());
    QCoreApplication::processEvents();

    // What the X server shows must be what the form drew.
    const ScreenPicture Picture = GrabFromScreen(Form);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"caption_panel.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
}

} // namespace

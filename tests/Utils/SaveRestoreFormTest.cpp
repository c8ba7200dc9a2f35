/*
 * Tests saving and restoring a form's geometry, window state, style and chosen properties to an
 * ini store. SaveRestoreForm takes a mode: 1 saves, 0 restores and any other value does nothing;
 * SaveFormPos and RestoreFormPos handle the geometry alone. FormState gives each test a fresh
 * TMoxIniFile in a temporary folder and a MessageLog. TypeForm builds the 300 x 200 form with one
 * spin box whose value is the listed property. The cases cover clamping stored geometry to the
 * screen, border styles that keep their size, reporting of bad values and failing reads, and the
 * stay-on-top menu item.
 */
#include "Utils/SaveRestoreFormUnit.h"

#include "Utils/MoxIniFile.h"
#include "controls/CaptionPanelMox.h"
#include "controls/StdCtrlsMox.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The exact flags expected on the failing-save message, compared as one value.
constexpr unsigned kErrorFlags = 0x51010;

// A component whose value cannot be read.
class TBroken : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value)

public:
    using QObject::QObject;
    // Any read of the property throws, which makes a save that lists Broken.Value fail.
    int Value() const { throw std::runtime_error("unreadable"); }
};

// The type window: a form with a speed box, designed at 300 x 200.
struct TypeForm {
    TypeForm() {
        Form.setObjectName(u"TypeForm"_s);
        Form.resize(300, 200);
        SpeedEdit->setObjectName(u"SpeedEdit"_s);
        // Range 30 to 800 with value 100, so a restored 240 lies inside the range and differs from
        // the default.
        SpeedEdit->setRange(30, 800);
        SpeedEdit->setValue(100);
    }

    TCaptionPanelForm Form;
    // Initialised after Form, which it needs as its parent; Form deletes it.
    TsSpinEdit* SpeedEdit = new TsSpinEdit(&Form);
};

class FormState : public ::testing::Test {
protected:
    QString Stored(const char* ident) const {
        // Returns "-" for an absent key, so tests can tell a missing key from an empty one.
        return Store->ReadString(u"TypeForm"_s, QString::fromUtf8(ident), u"-"_s);
    }
    void Write(const char* ident, int value) {
        Store->WriteInteger(u"TypeForm"_s, QString::fromUtf8(ident), value);
    }
    // The keys of the form's section, in store order.
    QStringList Keys() const {
        QStringList lines;
        Store->ReadSection(u"TypeForm"_s, lines);
        for (QString& line : lines)
            line = line.section(u'/', 1).section(u'=', 0, 0);
        return lines;
    }

    TempFolder Folder;
    QString File = QString::fromStdString(Folder / "Keymox.ini");
    // Tests replace it with a new instance to read back what was saved to the file.
    std::unique_ptr<TMoxIniFile> Store = std::make_unique<TMoxIniFile>(File);
    MessageLog Messages;
    // Primary screen geometry, used to build the expected rectangles; the geometry tests first
    // assert that there is only one screen.
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
};

TEST_F(FormState, SavedMaximisedFormComesBackNormalWithItsGeometryAndProperties) {
    QRect saved;
    {
        TypeForm form;
        form.Form.SetFormStyle(Vcl::TFormStyle::fsStayOnTop);
        form.SpeedEdit->setValue(240);
        form.Form.showMaximized();
        // Waits until the window system has applied the maximised size.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Form.size() != QSize(300, 200); }));
        EXPECT_EQ(form.Form.WindowState(), Vcl::wsMaximized);
        saved = form.Form.geometry();
        SaveRestoreForm(&form.Form, *Store, 1, {u"SpeedEdit.Value"_s});
        // Maximised is stored as 2 and stay-on-top as 3, and the spin value goes under
        // SpeedEdit_Value, with the dot replaced by an underscore.
        EXPECT_EQ(Stored("State"), u"2"_s);
        EXPECT_EQ(Stored("FormStyle"), u"3"_s);
        EXPECT_EQ(Stored("SpeedEdit_Value"), u"240"_s);
        Store->SaveIniFile();
    }
    // A fresh store reads only what SaveIniFile wrote, so the restore depends on the file alone.
    Store = std::make_unique<TMoxIniFile>(File);

    TypeForm form;
    form.Form.move(50, 60);
    // Set to maximised before the restore, which must still leave the form normal at the saved
    // geometry.
    form.Form.SetWindowState(Vcl::wsMaximized);
    SaveRestoreForm(&form.Form, *Store, 0, {u"SpeedEdit.Value"_s});
    EXPECT_EQ(form.Form.WindowState(), Vcl::wsNormal);
    EXPECT_EQ(form.Form.geometry(), saved);
    EXPECT_EQ(form.SpeedEdit->value(), 240);
    // The stored style is not applied.
    EXPECT_EQ(form.Form.FormStyle(), Vcl::TFormStyle::fsNormal);
    EXPECT_TRUE(Messages.shown.empty());
}

TEST_F(FormState, AMissingSectionLeavesTheDesignedSizeAtTheOrigin) {
    TypeForm form;
    form.Form.move(50, 60);
    SaveRestoreForm(&form.Form, *Store, 0, {u"SpeedEdit.Value"_s});
    // Without a section the form goes to 0,0 although it was moved to 50,60, and nothing is
    // written.
    EXPECT_EQ(form.Form.pos(), QPoint(0, 0));
    EXPECT_EQ(form.Form.size(), QSize(300, 200));
    EXPECT_EQ(form.SpeedEdit->value(), 100);
    EXPECT_TRUE(Messages.shown.empty());
    EXPECT_EQ(Store->Count(), 0);
}

// Geometry from the file, stale or hostile, comes back where the form can be
// used: on the screen with its title bar, at least its minimum and at most the
// screen. The form is designed at 300 x 200.
TEST_F(FormState, StoredGeometryIsBroughtIntoAUsableRange) {
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    const int w = Screen.width();
    const int h = Screen.height();
    struct Case {
        int left, top, width, height;
        QSize minimum;
        QRect expected;
    } cases[] = {
        {w - 20, 10, 300, 200, {}, {w - 300, 10, 300, 200}},
        {w - 21, h - 21, 300, 200, {}, {w - 21, h - 21, 300, 200}},
        {5000, h - 20, 300, 200, {}, {w - 300, h - 200, 300, 200}},
        {32767, 40, 300, 200, {}, {w - 300, 40, 300, 200}},
        // Larger than the screen: as large as the screen.
        {5000, 5000, w + 1000, h + 1000, {}, {0, 0, w, h}},
        // Partly off the left edge: still reachable, it stays; the title bar
        // above the top edge comes down.
        {-100, -50, 300, 200, {}, {-100, 0, 300, 200}},
        {10, -45, 300, 200, {}, {10, 0, 300, 200}},
        {-280, 5, 300, 200, {}, {-280, 5, 300, 200}},
        {-281, 5, 300, 200, {}, {0, 5, 300, 200}},
        // Wholly off the left or top edge: it could never be reached.
        {-5000, -3000, 300, 200, {}, {0, 0, 300, 200}},
        {-5000, 40, 300, 200, {}, {0, 40, 300, 200}},
        // No size at all: the designed size; a size below the minimum: the minimum.
        {10, 20, -5, 0, {}, {10, 20, 300, 200}},
        {10, 20, -5, 150, {250, 180}, {10, 20, 300, 180}},
        {10, 20, 40, 30, {250, 180}, {10, 20, 250, 180}},
    };
    // Each case writes all four keys, so nothing carries over between cases. For example, left
    // w-20 leaves 20 pixels on the screen and is pulled in to w-300, while w-21 is kept; on the
    // left edge -280 is kept and -281 goes to 0.
    for (const Case& c : cases) {
        Write("Left", c.left);
        Write("Top", c.top);
        Write("Width", c.width);
        Write("Height", c.height);
        TypeForm form;
        // An invalid default QSize means that no minimum is set.
        if (c.minimum.isValid())
            form.Form.setMinimumSize(c.minimum);
        // An empty handler: no stay-on-top item is wanted here.
        RestoreFormPos(form.Form, *Store, {});
        EXPECT_EQ(form.Form.geometry(), c.expected)
            << c.left << "," << c.top << " " << c.width << "x" << c.height;
    }
}

// Geometry edited by hand to the ends of the int range, alone and combined:
// no sum of a place and a size overflows (the sanitized build halts on one),
// and each axis comes back on the screen with a usable size. The form is
// designed at 300 x 200 and stored at 10, 20.
TEST_F(FormState, ExtremeStoredGeometryComesBackOnTheScreen) {
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const int extremes[] = {kMax, kMin, 999999999, -999999999};
    // Along one axis: a size beyond the screen is the screen's, one that is
    // no size the designed one; a place beyond the far edge is against it,
    // one wholly before the near edge at it.
    const auto size = [](int stored, int designed, int screen) {
        // For example, on a 1920-wide screen a stored width of kMax gives 1920, and kMin or 0
        // gives the designed 300.
        return stored > 0 ? std::min(stored, screen) : designed;
    };
    const auto place = [](int stored, int ordinary, int size, int screen) {
        // For example, left 999999999 with width 300 on a 1920-wide screen gives 1620, kMin gives
        // 0, and the ordinary 10 stays.
        return stored == ordinary ? ordinary : stored > 0 ? screen - size : 0;
    };
    // The ordinary value first and then the four extremes, so 5 values per axis and 625
    // combinations in all.
    const auto values = [&](int ordinary) {
        std::vector<int> all{ordinary};
        all.insert(all.end(), std::begin(extremes), std::end(extremes));
        return all;
    };
    for (const int left : values(10))
        for (const int top : values(20))
            for (const int width : values(300))
                for (const int height : values(200)) {
                    // Every pass overwrites all four keys and restores into a fresh form.
                    Write("Left", left);
                    Write("Top", top);
                    Write("Width", width);
                    Write("Height", height);
                    TypeForm form;
                    RestoreFormPos(form.Form, *Store, {});
                    const QSize expectedSize(size(width, 300, Screen.width()),
                                             size(height, 200, Screen.height()));
                    const QRect expected(
                        QPoint(place(left, 10, expectedSize.width(), Screen.width()),
                               place(top, 20, expectedSize.height(), Screen.height())),
                        expectedSize);
                    EXPECT_EQ(form.Form.geometry(), expected)
                        << left << "," << top << " " << width << "x" << height;
                }
    EXPECT_TRUE(Messages.shown.empty());
}

TEST_F(FormState, DialogsToolWindowsAndSelfSizingFormsKeepTheirSize) {
    using enum Vcl::TFormBorderStyle;
    struct Case {
        Vcl::TFormBorderStyle style;
        bool fixedLayout;
        bool writesSize;
        bool readsSize;
    } cases[] = {
        {bsDialog, false, false, false},    {bsToolWindow, false, false, false},
        {bsSizeToolWin, false, true, true}, {bsSingle, false, true, true},
        {bsSizeable, true, true, false},
    };
    // Dialog and tool windows neither write nor read their size; a sizeable form whose layout
    // fixes its size writes the size but keeps the designed one on restore.
    for (const Case& c : cases) {
        // Cleared so that the key checks see only this case's writes.
        Store->Clear();
        TypeForm form;
        form.Form.SetBorderStyle(c.style);
        if (c.fixedLayout) {
            auto* layout = new QVBoxLayout(&form.Form);
            // SetFixedSize makes the layout decide the form's size.
            layout->setSizeConstraint(QLayout::SetFixedSize);
            layout->addWidget(form.SpeedEdit);
        }
        // Taken after any layout is installed, so it is the size the form actually has before
        // saving.
        const QSize designed = form.Form.size();
        SaveFormPos(form.Form, *Store);
        EXPECT_EQ(Keys().contains(u"Width"_s), c.writesSize) << int(c.style);
        EXPECT_EQ(Keys().contains(u"Height"_s), c.writesSize) << int(c.style);

        // Sizes that differ from the form's, to show whether the restore reads them.
        Write("Width", 111);
        Write("Height", 99);
        RestoreFormPos(form.Form, *Store, {});
        EXPECT_EQ(form.Form.size(), c.readsSize ? QSize(111, 99) : designed) << int(c.style);
    }
}

TEST_F(FormState, AFormWithoutTheBaseIsSizeableAndNormal) {
    QWidget form;
    form.setObjectName(u"TypeForm"_s);
    form.resize(320, 240);
    form.move(7, 8);
    // A plain QWidget still saves all six keys, listed by the store in this order, with state 0
    // and style 0.
    SaveRestoreForm(&form, *Store, 1, {});
    EXPECT_EQ(Keys(), (QStringList{u"FormStyle"_s, u"Height"_s, u"Left"_s, u"State"_s, u"Top"_s,
                                   u"Width"_s}));
    EXPECT_EQ(Stored("Width"), u"320"_s);
    EXPECT_EQ(Stored("State"), u"0"_s);
    EXPECT_EQ(Stored("FormStyle"), u"0"_s);

    // Any other mode does nothing.
    Store->Clear();
    // Mode 2 writes nothing.
    SaveRestoreForm(&form, *Store, 2, {});
    EXPECT_EQ(Store->Count(), 0);
}

TEST_F(FormState, ABadStoredNumberIsReportedAndTheDefaultUsed) {
    // Left and Width cannot be read as numbers; each is reported as section,key = value and its
    // default used (0 and 300), while the valid Top of 25 still applies.
    Store->WriteString(u"TypeForm"_s, u"Left"_s, u"abc"_s);
    Write("Top", 25);
    Store->WriteString(u"TypeForm"_s, u"Width"_s, u"wide"_s);
    TypeForm form;
    SaveRestoreForm(&form.Form, *Store, 0, {});
    EXPECT_EQ(form.Form.pos(), QPoint(0, 25));
    EXPECT_EQ(form.Form.width(), 300);
    ASSERT_EQ(Messages.shown.size(), 2u);
    EXPECT_EQ(Messages.shown[0].text, "TypeForm,Left = abc");
    EXPECT_EQ(Messages.shown[1].text, "TypeForm,Width = wide");
}

TEST_F(FormState, AFailingSaveIsReportedAfterTheGeometry) {
    TypeForm form;
    // Parented to the form, so it can be found by type and is freed with the form.
    new TBroken(&form.Form);
    form.Form.findChild<TBroken*>()->setObjectName(u"Broken"_s);
    // Broken comes before SpeedEdit: its read throws, one error is reported, and SpeedEdit_Value
    // is never stored, while Left already was.
    SaveRestoreForm(&form.Form, *Store, 1, {u"Broken.Value"_s, u"SpeedEdit.Value"_s});
    ASSERT_EQ(Messages.shown.size(), 1u);
    EXPECT_EQ(Messages.shown[0].text, "Error Destroy TypeForm");
    EXPECT_EQ(Messages.shown[0].caption, "Error!");
    EXPECT_EQ(Messages.shown[0].flags, kErrorFlags);
    EXPECT_EQ(Stored("Left"), u"0"_s);
    EXPECT_EQ(Stored("SpeedEdit_Value"), u"-"_s);
}

TEST_F(FormState, TheStayOnTopItemGoesAtTheTopOfTheMainPopupMenu) {
    TypeForm form;
    auto* menu = new QMenu(&form.Form);
    menu->setObjectName(u"MainPopupMenu"_s);
    QAction* first = menu->addAction(u"First"_s);
    QAction* clicked = nullptr;
    // Records which action was triggered, to check that the handler receives the new item.
    const TOnTopClick onTop = [&](QAction& item) { clicked = &item; };

    // Without a handler, no item is added.
    RestoreFormPos(form.Form, *Store, {});
    EXPECT_EQ(menu->actions().size(), 1);

    RestoreFormPos(form.Form, *Store, onTop);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->objectName(), u"OntopMenu"_s);
    EXPECT_EQ(items[0]->text(), u"Stay on top"_s);
    // The item is owned by the form, not by the menu.
    EXPECT_EQ(items[0]->parent(), &form.Form);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2], first);
    items[0]->trigger();
    EXPECT_EQ(clicked, items[0]);

    // A form without such a menu gets no item.
    TypeForm other;
    // This menu is not named MainPopupMenu, so it gets no item.
    new QMenu(&other.Form);
    RestoreFormPos(other.Form, *Store, onTop);
    EXPECT_EQ(other.Form.findChild<QAction*>(u"OntopMenu"_s), nullptr);
}

TEST(FormBase, PublishesBorderStyleFormStyleAndWindowState) {
    TCaptionPanelForm form;
    // A new form starts as bsSizeable.
    EXPECT_EQ(form.property("BorderStyle").value<Vcl::TFormBorderStyle>(),
              Vcl::TFormBorderStyle::bsSizeable);
    EXPECT_TRUE(
        form.setProperty("BorderStyle", QVariant::fromValue(Vcl::TFormBorderStyle::bsNone)));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    form.SetBorderStyle(Vcl::TFormBorderStyle::bsToolWindow);
    EXPECT_EQ(form.windowType(), Qt::Tool);
    // Switching to a tool window drops the frameless flag that bsNone had set.
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::FramelessWindowHint));

    form.SetFormStyle(Vcl::TFormStyle::fsStayOnTop);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The frame changes keep the window above others.
    form.SetBorderStyle(Vcl::TFormBorderStyle::bsDialog);
    EXPECT_EQ(form.windowType(), Qt::Dialog);
    EXPECT_EQ(form.FormStyle(), Vcl::TFormStyle::fsStayOnTop);
    // fsMDIChild is not kept; the style falls back to fsNormal.
    form.SetFormStyle(Vcl::TFormStyle::fsMDIChild);
    EXPECT_EQ(form.FormStyle(), Vcl::TFormStyle::fsNormal);

    form.SetWindowState(Vcl::wsMinimized);
    EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMinimized));
    // The WindowState property reads back the state just set.
    EXPECT_EQ(form.property("WindowState").value<Vcl::TWindowState>(), Vcl::wsMinimized);
    form.SetWindowState(Vcl::wsNormal);
    EXPECT_EQ(form.windowState(), Qt::WindowNoState);
}

} // namespace

#include "SaveRestoreFormTest.moc"

// "Setup" and "Setup CW/PTT" on the main form: the setup dialog over it;
// Cancel writes nothing, OK writes the port settings and the sent-text colour.
#include "CWFormFixture.h"

#include "controls/ColorBox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/forms/SetupForm.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// Checks that both setup menu items open the setup dialog as a modal child of the main form, and
// that Cancel leaves the sent-text colour unwritten while OK stores the chosen colour. A
// zero-delay timer drives the dialog from inside its modal loop, because the trigger returns only
// once the dialog closes.
TEST_F(CWFormTest, BothSetupItemsOpenTheSetupDialogOverTheMainForm) {
    PutKeymoxd();
    CreateAndShow();
    for (const QString& Item : {u"SetupMenu"_s, u"SetupPortsMenu"_s}) {
        SCOPED_TRACE(Item.toStdString());
        // The colour is removed before each item's two rounds, so the Cancel round starts from
        // absence and does not see the navy stored by the previous item's OK round.
        CWfUnit.CWIniFile->DeleteString(u"CWForm"_s, u"SendTextColor"_s);
        for (const bool Confirm : {false, true}) {
            bool Seen = false;
            QTimer::singleShot(0, [&] {
                auto* Setup = qobject_cast<TSetupForm*>(QApplication::activeModalWidget());
                ASSERT_NE(Setup, nullptr);
                EXPECT_EQ(Setup->parentWidget(), Form.get());
                Setup->SetColorForSendTextColorBox->SetSelected(clNavy);
                Seen = true;
                (Confirm ? Setup->OKButton : Setup->CancelButton)->click();
            });
            Form->findChild<TMenuItem*>(Item)->trigger();
            // Seen shows that the timer ran inside the dialog's loop before the trigger returned.
            EXPECT_TRUE(Seen);
            // With clNone as the default, an unwritten key reads as clNone, so Cancel expects
            // clNone and OK expects clNavy.
            EXPECT_EQ(CWfUnit.CWIniFile->ReadColor(u"CWForm"_s, u"SendTextColor"_s, clNone),
                      Confirm ? clNavy : clNone);
        }
    }
}

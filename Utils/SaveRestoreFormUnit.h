#pragma once
// A form's position, size and state, and chosen properties of its components,
// kept in the settings store in a section named after the form.
//
// Geometry in Qt terms: "Left" and "Top" are the position of the window with
// its frame (QWidget::pos() of a top-level widget); "Width" and "Height" are
// the size of its client area (QWidget::size()), which is what the forms are
// designed with and the one size Qt can restore exactly before the window
// manager has framed the window. Saving and restoring use the same pair.
//
// A form may publish "BorderStyle" (a Vcl::TFormBorderStyle); a form that
// does not is sizeable. A form sizes itself automatically when its layout's
// size constraint is QLayout::SetFixedSize.

#include "Utils/FontValue.h"

#include <QStringList>
#include <cstdint>
#include <functional>

class QAction;
class QPoint;
class QRect;
class QSize;
class QWidget;
class TMoxIniFile;

// The click handler of the "Stay on top" item; Item is that item.
using TOnTopClick = std::function<void(QAction& Item)>;

// The form's window state: minimised before maximised; full screen counts
// as maximised.
Vcl::TWindowState FormWindowState(const QWidget& Form);
// Stay on top when the window keeps above others, else normal.
Vcl::TFormStyle FormStyleOf(const QWidget& Form);
// The published "BorderStyle", bsSizeable for a form without one.
Vcl::TFormBorderStyle FormBorderStyle(const QWidget& Form);

// Mode 0: restores the component properties named by Paths, then the
// geometry (RestoreFormPos with OnTopClick). Mode 1: saves the geometry, then
// the properties. Every failure is shown in a message box and goes no
// further; any other mode does nothing.
void SaveRestoreForm(QWidget* Form, TMoxIniFile& Store, std::uint8_t Mode, const QStringList& Paths,
                     const TOnTopClick& OnTopClick = {});

// Writes "Left", "Top", "State", "Width" and "Height" (not for a dialog or a
// tool window) and "FormStyle" in the form's section.
void SaveFormPos(const QWidget& Form, TMoxIniFile& Store);

// Brings the form to the normal window state, reads its position and size
// back (the size only where SaveFormPos writes it and the form does not size
// itself) and puts the form where it can be used (UsablePlace). With
// OnTopClick and a popup menu named "MainPopupMenu", inserts the item
// "OntopMenu" ("Stay on top") and a separator at its top.
void RestoreFormPos(QWidget& Form, const TMoxIniFile& Store, const TOnTopClick& OnTopClick);

// Where Form, wanted at WantedAt with WantedSize (stored by hand, or on a
// screen since changed; any int values), can be used: a size that is not
// positive gives the form's own size; any other size is at least the form's
// minimum and at most the size of the screen the form stands on most (the
// primary one when on none); at least 20 pixels of the form stay on that
// screen across, and its top edge (the title bar) on it.
QRect UsablePlace(const QWidget& Form, QPoint WantedAt, QSize WantedSize);

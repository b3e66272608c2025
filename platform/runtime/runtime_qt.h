// The Qt objects behind windows and controls, for the run time's own tests and tools.
#pragma once

#include <QFont>

#include "platform/runtime/runtime.h"

class QWidget;
class QObject;

// The widget of a control (the top-level widget for control 0); null for a control
// without one (a timer) or one that does not exist.
QWidget* controlWidget(ControlRef control);

// The Qt object of a control: its widget, or the timer's object.
QObject* controlObject(ControlRef control);

// The font a form's font resolves to: the named family where installed, else the CJK
// sans font, at the given pixel size.
QFont resolveFont(const FontSpec& spec);

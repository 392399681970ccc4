/*
 * Answers the stored subclass failure flag and ignores the widget hook.
 */
#include "relievo/Relievo.h"

int C3dAssist::DidSubclassFail() { return m_subclassFailed; }

void C3dAssist::Manual3dInit_v(QWidget*) { }

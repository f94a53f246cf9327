#pragma once

class CVektLinkCtrl;
class QLabel;
class QWidget;

// Small pieces the blog wizard's pages share.

// A wrapping plain-text line with the string-table text.
QLabel* PlainLabel(unsigned id, QWidget* parent);
void MakeBold(QLabel* label);
// The link hands its address to the desktop only when it is an http or https address (addresses
// from a service or from the settings).
void OpenOnlyWebLinks(CVektLinkCtrl* link);

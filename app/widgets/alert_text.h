#pragma once
// Texts that appear by themselves, a toast or an error under a field, are read out by assistive
// technologies: they are seen with the alert role and each new text is announced, as a person who
// cannot see the screen would otherwise never learn of them.

class QLabel;

namespace trelvane::app {

// Gives `label` the alert role. Called before its first text is set: the role is fixed when the
// label is first seen by an assistive technology.
void markAsAlert(QLabel *label);

// Announces the text `label` shows now, when it shows one.
void announceAlert(QLabel *label);

} // namespace trelvane::app

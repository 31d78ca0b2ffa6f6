#include "app/features/secure_code/secure_code_tile_content.h"

namespace trelvane::app {

SecureCodeTileContent::SecureCodeTileContent(QString code, OptionalText note, QWidget *parent)
    : QWidget(parent), m_code(std::move(code)), m_note(std::move(note)) {}

void SecureCodeTileContent::setCode(QString code, OptionalText note) {
    m_code = std::move(code);
    m_note = std::move(note);
}

} // namespace trelvane::app

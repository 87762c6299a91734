#pragma once

#include <QString>

#include <functional>

namespace zami {

//! Shows a plain message to the user. Until a window layer installs its
//! dialog, messages go to the alert log "messages" and standard error.
void ShowMessage(const QString &text);

using MessageHandler = std::function<void(const QString &)>;

//! Installs how ShowMessage shows; returns the previous handler. An empty
//! handler restores the default.
MessageHandler SetShowMessageHandler(MessageHandler handler);

} // namespace zami

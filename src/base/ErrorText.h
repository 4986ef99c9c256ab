#pragma once

#include <QString>

#include <exception>

// The one text of an error, for the window, the command line and the logs alike: a UserError's own
// message, otherwise a Chinese sentence naming what failed, so that no English library text reaches a
// user without context.
QString errorText(const std::exception& error);
// The text of something thrown that is no exception at all.
QString unknownErrorText();

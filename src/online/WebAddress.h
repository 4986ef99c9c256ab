#pragma once

#include <QString>

// Whether an address that came from the network may be handed to the browser: only http and
// https addresses with a host qualify, never a local file, a program path or a script.
bool isWebAddress(const QString& address);

// How text is drawn in this process, decided once when the server is loaded: with
// ExtTextOutW, except on a system whose OEM code page is 932 and whose major version is
// below 5, where TextOutW is used. The drawing-context wrapper reads it.
#pragma once

enum class QelTextOutMode { ExtTextOutW, TextOutW };

QelTextOutMode GetQelTextOutMode();
// Decides the mode; called once at module start-up (and on first use otherwise).
void InitQelTextOutMode();

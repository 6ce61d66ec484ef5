#pragma once

// Makes sure a Qt application object exists for tests that need an event loop (a GUI one when withGui).
void ensureQtApp(bool withGui = false);

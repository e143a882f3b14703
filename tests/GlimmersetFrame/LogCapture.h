#pragma once
// The log capture moved to tests/support/ (every test folder uses it); this name stays for tests
// written against it before.
#include "tests/support/LogCapture.h"

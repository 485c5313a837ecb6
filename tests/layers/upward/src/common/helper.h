#pragma once
// A low layer reaching up: the check must refuse it.
#include "reading/tts.h"

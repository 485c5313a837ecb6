#pragma once
#include "common/helper.h"

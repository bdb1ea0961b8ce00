// Tests may use the controls.
#include "platform/testing/Testing.h"

#include "dbf/base/low.h"

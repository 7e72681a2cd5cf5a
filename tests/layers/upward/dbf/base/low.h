#include "dbf/table/high.h"

#include <QWidget>

#include "dbf/table/high.h"

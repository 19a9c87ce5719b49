// Front door of the expression subsystem: the operator table, the parser of
// the expression language and the C type descriptor.
#pragma once

#include "ExpressionOperator.h"
#include "ExpressionParser.h"
#include "TypeDecl.h"

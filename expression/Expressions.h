// Front door of the expression subsystem: the operator table, the parser of
// the expression language, the C type descriptor, the symbol value object and
// the expression object.
#pragma once

#include "Expression.h"
#include "ExpressionOperator.h"
#include "ExpressionParser.h"
#include "Symbol.h"
#include "SymbolSeams.h"
#include "TypeDecl.h"

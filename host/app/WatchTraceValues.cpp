#include "WatchTraceValues.h"

#include "Expression.h"
#include "SessionDocument.h"
#include "ValueFormat.h"

std::optional<std::string> WatchTraceValues::HexValueText(const std::string& expression)
{
    CProcessor* processor = document_.Processor();
    if (processor == nullptr)
        return std::nullopt;
    ExpressionContext context(expression, document_.Database(), processor);
    if (EvaluateExpression(context) != 0)
        return std::nullopt;
    // A signed char is shown as an unsigned one, so no string is read.
    if (context.value.type.BasicCode() == BT_SCHAR)
        context.value.type = TypeRef::Basic(BT_UCHAR);
    std::string text;
    FormatValue(text, context, int(TraceLog::kMaxValueText), WF_HEX);
    return text;
}

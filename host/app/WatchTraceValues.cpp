#include "app/WatchTraceValues.h"

#include "app/RunControl.h"
#include "app/SessionDocument.h"
#include "expr/Expression.h"
#include "expr/ValueFormat.h"

std::optional<std::string> WatchTraceValues::HexValueText(const std::string& expression)
{
    CProcessor* processor = runs_.ExecutingProcessor();
    if (processor == nullptr)
        return std::nullopt;
    ExpressionContext context(expression, document_.Database(), processor);
    if (EvaluateExpression(context) != 0)
        return std::nullopt;
    // The number alone: a trace record has no room for a char's character.
    std::string text;
    FormatValue(text, context, int(TraceLog::kMaxValueText), WF_HEX | WF_PLAIN);
    return text;
}

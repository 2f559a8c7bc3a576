#pragma once

#include <functional>

namespace vorn::ui {

// Groups layer changes. Changes to layers that no view backs animate implicitly (0.25 s) once the
// layer has been on screen (in a window's tree at the end of a turn), unless the current transaction
// disables actions. Transactions nest; the
// outermost one set at the end of a run-loop turn. Main thread only.
class Transaction {
public:
    static void begin();
    static void commit();
    static void setDisableActions(bool disable);
    static bool disableActions();
    static void setAnimationDuration(double seconds);
    static double animationDuration();

    // Runs the block in its own transaction with implicit actions switched off.
    static void withoutActions(const std::function<void()>& block);

    // Ends the turn's implicit transaction: layers that existed until now may animate from here on.
    // The windows call it once per run-loop turn.
    static void flush();
    static unsigned long long generation();
};

} // namespace vorn::ui

// The device error callback: on_error chooses a script function that runs after every failed device command.
#include "devcmds/devcmds.h"

#include <vector>

#include "devcmds/handler_args.h"
#include "devcmds/handlers.h"

namespace {

// The name number of the chosen function, so that a symbol that took its place after the run that declared it
// ended is not run in its stead.
int chosenId = -1;

bool isChosenFunction(const Symbol& symbol) {
    return symbol.kind == SK_FUNCTION && symbol.id == chosenId && !symbol.body.empty();
}

}  // namespace

Variant bi_OnErrorFn(Stak* args, int) {
    onErrorFunctionIndex = 0;
    chosenId = -1;
    if (args->empty()) return Variant(1);
    const DataVar& name = devcmds::scalarArg((*args)[0]);
    int index = 0;
    if (pInterp == nullptr || !pInterp->findsymbol(index, name))
        throw VarTypeException("Target of OnError not valid function");
    const Symbol& symbol = symboltable[static_cast<std::size_t>(index)];
    const bool noParameters = !symbol.params.present() || symbol.params.count() == 0;
    // A built-in function has no stored body to run: only a script function without parameters is chosen.
    if (symbol.kind == SK_FUNCTION && noParameters && index > 0) {
        onErrorFunctionIndex = index;
        chosenId = symbol.id;
    }
    if (tap != nullptr) tap->errorCallback = ErrorCallback;
    return Variant(1);
}

void ErrorCallback() {
    if (onErrorFunctionIndex == 0 || pInterp == nullptr) return;
    const auto index = static_cast<std::size_t>(onErrorFunctionIndex);
    if (index >= symboltable.size() || !isChosenFunction(symboltable[index])) {
        // The run that declared the function has ended and its symbols are gone: the choice is dropped.
        onErrorFunctionIndex = 0;
        chosenId = -1;
        return;
    }
    std::vector<Token> body = symboltable[index].body;
    pInterp->exeFunction(&body);
}

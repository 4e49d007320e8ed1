// Which terminal the local screen and keyboard are: decided once the drop file tells whether
// the caller is local or on standard input/output.
#pragma once

void ChooseConsole();

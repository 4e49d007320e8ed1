// Main program and main menu: start-up order, the main cycle, the menu prompt.
#pragma once

// Shows the menu screen and returns the numeric value of the answer.
float MainMenuPrompt();
// The whole program after the command line is known: start-up, then the main cycle.
[[noreturn]] void RunDoor();

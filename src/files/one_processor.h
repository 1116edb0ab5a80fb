#pragma once
// Whether this process may run on one processor only (its affinity, as taskset or a container
// sets it). A thread that reads ahead or writes behind then only takes turns with the converting
// one and adds the switches between them: the file layer does its reading and writing in line.

namespace tarvel::files {

[[nodiscard]] bool OneProcessorOnly();

} // namespace tarvel::files

#pragma once
// How the transfer receives and writes; fixed for the program, changeable only so that the write-path
// measurement in bench/ can compare the choices with the same code.
#include <cstddef>

struct TransferTuning {
  std::size_t receiveBlock;  // libcurl's receive buffer
  std::size_t writeBuffer;   // bytes gathered before one write(2); 0 writes each received block at once
};

TransferTuning GetTransferTuning();
void SetTransferTuning(TransferTuning tuning);

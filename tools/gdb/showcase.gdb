# Commands for a GDB session on the showcase board (`make debug` sources this file).
# `help user-defined` lists them with the first line of each document.

define next-pass
  rwatch vint
  continue
  delete $bpnum
end
document next-pass
Continue to the end of the next loop pass, where main reads vint.
end

define show-plot
  printf "pass %d: plot1 %d, plot2 %d\n", mcount, plot1, plot2
end
document show-plot
Print the loop pass count mcount and the plot signals plot1 and plot2.
end

define cores
  info threads
end
document cores
List the board's cores as GDB threads.
Thread 1 is core 0 (main); thread 2 is core 1 (background), which waits at its
entry until the board releases it.
end

define board-reset
  monitor reset
  maintenance flush register-cache
end
document board-reset
Reload the image, put the cores at their entry points, read the registers afresh.
GDB does not know that a monitor command changed them, so it is told to forget
the ones it read.
end

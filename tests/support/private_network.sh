#!/bin/sh
# Runs a command in a network namespace of its own with only the loopback interface up:
# the loopback build's fixed service port is free there, and nothing leaves the machine.
exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' private-network "$@"

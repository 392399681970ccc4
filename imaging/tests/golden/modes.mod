Normal
Foto brillante
Transparencia
